#pragma once
// The file input's producer for one camera: the object behind a media
// session handle. It claims the camera against every other producer,
// announces itself machine-wide, owns the camera's RGB32 channel header and
// holds the canvas on which pictures are placed and from which every frame
// is published. Owner of the camera's
//   "...ProducerLease.v3"  mutex, held from create to destroy;
//   "...FileProducer.v1"   event, from create to destroy;
//   the Input presence markers, and the RGB32 header's writable view.
// A session belongs to the thread that created it: every call and the
// destruction happen there (COM, mutex ownership and the immediate context
// are tied to it).
#include "channel/channel_producer.h"
#include "channel/gates.h"
#include "channel/machine_presence.h"
#include "channel/win32/win_handle.h"
#include "native/media/camera_claim.h"
#include "native/session/media_canvas.h"
#include "native/picture/image_source.h"
#include "native/placement/layout_rules.h"
#include "native/video/video_source.h"

#include <cstdint>
#include <memory>

namespace qz {

class MediaSession {
public:
    // qz_media_create: checks the layout, initialises COM (multithreaded
    // apartment), and under the camera's management gate tests that it is
    // enabled, takes the producer lease, makes sure no other producer is
    // live, marks the file input, registers presence and creates the header.
    // Throws MediaError with the refusal's text; nothing stays behind.
    static std::unique_ptr<MediaSession> create(uint32_t instance, const LayoutFields* layout);
    // qz_media_destroy: sources, canvas, header (Idle unless closed), lease
    // and event, COM, presence, in this order.
    ~MediaSession();
    MediaSession(const MediaSession&) = delete;
    MediaSession& operator=(const MediaSession&) = delete;

    // qz_media_open: the canvas at the first open; then the file replaces
    // the current source only when it loaded completely (after a failure
    // the session has no source and publishing repeats the canvas).
    void open(const wchar_t* path, bool is_image);
    // qz_media_next: decodes the open video's next frame. Throws "No video"
    // without one, or the refusal of the frame.
    VideoFrameInfo next();
    // qz_media_present: draws a decoded video frame that waits (pictures
    // have none). Refuses an invalid layout.
    void present(const LayoutFields* layout);
    // qz_media_render: places the picture or video again with the layout's
    // rotation and offsets (a video's last presented frame is drawn again).
    // Refuses an invalid layout; nothing before the canvas.
    void render(const LayoutFields* layout);
    // qz_media_publish: NotPublished (no canvas yet, or the header was
    // closed), Published, Busy or Recreated (the frame skipped). Throws
    // MediaError on Failed.
    PublishResult publish();
    // qz_media_idle: the header goes Idle (not after stop).
    void idle() noexcept;
    // qz_media_stop: the header is closed for good; the claims stay until
    // destroy.
    void stop() noexcept;

    uint32_t instance() const noexcept { return instance_; }
    const MediaCanvas* canvas() const noexcept { return canvas_.get(); }

private:
    MediaSession(uint32_t instance, const LayoutFields& layout) : instance_(instance), layout_(layout) {}
    void render_picture();
    void show(const VideoSource::Drawn& drawn);

    MachinePresence presence_;
    ComApartment com_;
    MutexHolder producerLease_;
    UniqueHandle fileProducerEvent_;
    std::unique_ptr<ChannelProducer> header_;
    std::unique_ptr<MediaCanvas> canvas_;
    std::unique_ptr<ImageSource> picture_;
    std::unique_ptr<VideoSource> video_;
    uint32_t instance_;
    LayoutFields layout_;
    CameraClaim claim_;
    bool stopped_ = false;
};

}  // namespace qz
