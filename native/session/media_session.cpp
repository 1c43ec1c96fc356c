#include "native/session/media_session.h"

#include "channel/settings/instance_settings.h"
#include "channel/liveness.h"
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"
#include "native/media/media_error.h"
#include "native/session/media_texts.h"
#include "native/video/video_texts.h"

#include <objbase.h>

#include <algorithm>

namespace qz {
namespace {

constexpr uint32_t kManagementGateMs = 2000;
// The lease is tried, not waited for: a live holder keeps it for its whole
// session. A usage probe (qz_usage, the idle probe, administration checks)
// takes a free lease for a moment to test it and gives it back at once; a
// short grace keeps such a probe from making this create fail.
constexpr uint32_t kLeaseProbeGraceMs = 50;
constexpr uint32_t kInputPresenceLimit = 64;

LayoutFields checked_placement(const LayoutFields* layout) {
    if (!layout || !placement_layout_valid(*layout)) throw MediaError(media_text::kInvalidLayout);
    return *layout;
}

}  // namespace

std::unique_ptr<MediaSession> MediaSession::create(uint32_t instance, const LayoutFields* layout) {
    if (instance >= kMaxInstances || !layout || !creation_layout_valid(*layout))
        throw MediaError(media_text::kInvalidLayout);
    std::unique_ptr<MediaSession> s(new MediaSession(instance, *layout));
    check_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED), "COM initialization");
    s->com_ = ComApartment(true);

    const MutexHolder gate = acquire_management_gate(instance, kManagementGateMs);
    if (!gate.owned()) throw MediaError(media_text::kApplyingSettings);
    if (!instance_enabled(read_instance_settings(), instance)) throw MediaError(media_text::kNotEnabled);

    s->claim_ = CameraClaim::take(instance);
    if (!s->claim_) throw MediaError(media_text::kHasInput);
    s->producerLease_ = acquire_named_mutex(producer_lease_name(instance), kLeaseProbeGraceMs);
    if (!s->producerLease_.owned()) throw MediaError(media_text::kHasInput);
    if (producer_present(instance)) throw MediaError(media_text::kHasInput);

    s->fileProducerEvent_ =
        create_named_event(file_producer_name(instance), {.manualReset = true, .initiallySet = true}).handle;
    if (!s->fileProducerEvent_) throw MediaError(media_text::kMarkFailed);
    if (s->presence_.register_presence(PresenceRole::Input, instance, kInputPresenceLimit) !=
        PresenceResult::Registered)
        throw MediaError(media_text::kPresenceFailed);
    s->header_ = ChannelProducer::create(
        file_input_header_init(instance, uint32_t(layout->width), uint32_t(layout->height), uint32_t(layout->fps)));
    if (!s->header_) throw MediaError(media_text::kHeaderFailed);
    return s;
}

MediaSession::~MediaSession() {
    video_.reset();
    picture_.reset();
    canvas_.reset();
    header_.reset();
    producerLease_.release();
    fileProducerEvent_.reset();
    com_.reset();
    presence_.close_presence_markers();
    claim_.reset();
}

void MediaSession::open(const wchar_t* path, bool is_image) {
    video_.reset();
    picture_.reset();
    if (!canvas_) canvas_ = MediaCanvas::create(instance_, layout_, *header_, stopped_);
    if (!is_image) {
        video_ = VideoSource::open(std::u16string_view(reinterpret_cast<const char16_t*>(path)), *canvas_->backend,
                                   int32_t(canvas_->fps), layout_);
        return;
    }
    // The picture is reduced for the canvas, which keeps its size whatever
    // later layouts say.
    picture_ = ImageSource::load(path, true, std::max(canvas_->width, canvas_->height));
}

VideoFrameInfo MediaSession::next() {
    if (!video_) throw MediaError(video_text::kNoVideo);
    return video_->next();
}

void MediaSession::present(const LayoutFields* layout) {
    const LayoutFields placement = checked_placement(layout);
    if (!video_) return;
    const auto drawn = video_->present(placement);
    if (!drawn) return;
    layout_ = placement;
    canvas_->layout = placement;
    show(*drawn);
}

void MediaSession::render(const LayoutFields* layout) {
    const LayoutFields placement = checked_placement(layout);
    if (!canvas_) return;
    layout_ = placement;
    canvas_->layout = placement;
    if (picture_) render_picture();
    if (video_) show(video_->render(placement));
}

void MediaSession::show(const VideoSource::Drawn& drawn) {
    canvas_->placedRect = drawn.placed;
    ChannelHeader& h = *header_->header();
    if (drawn.colorTransfer && header_owned_by(h, GetCurrentProcessId()))
        header_set_color_transfer(h, *drawn.colorTransfer);
}

void MediaSession::render_picture() {
    ChannelHeader& h = *header_->header();
    if (header_owned_by(h, GetCurrentProcessId())) header_set_color_transfer(h, ColorTransfer::Srgb);
    const MediaCanvas& c = *canvas_;
    const PlacedRect placed =
        picture_->place(int32_t(c.width), int32_t(c.height), c.layout.rotation, c.layout.offsetX, c.layout.offsetY);
    CanvasWrite write(*c.backend);
    picture_->draw(write.pixels());
    write.commit();
    canvas_->placedRect = placed;
}

PublishResult MediaSession::publish() {
    if (!canvas_) return PublishResult::NotPublished;
    const CanvasBackend& b = *canvas_->backend;
    const PublishOutcome o = header_->publish(b.device(), b.context(), b.texture(), b.shared_desc());
    if (o.result == PublishResult::Failed) throw MediaError(hresult_failure_text(o.failedStep, o.hr));
    return o.result;
}

void MediaSession::idle() noexcept {
    if (canvas_) header_->idle();
}

void MediaSession::stop() noexcept {
    header_->close();
    stopped_ = true;
}

}  // namespace qz
