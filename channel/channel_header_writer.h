#pragma once
// The producer's writes into its ChannelHeader view. Pure (the caller
// passes its process id and counter readings): both trees.
//
// Ownership: a header belongs to the producer whose pid it carries. Every
// change after creation (texture, idle, stop, close, release) first checks
// that the view still holds a valid header of this producer; a header that
// another producer has taken over, or that was closed, is left untouched.
#include "channel/channel_header.h"

#include <cstdint>

namespace qz {

// What a producer announces when it creates its header.
struct ChannelHeaderInit {
    ChannelFormat format = ChannelFormat::RGB32;
    uint32_t index = 0;
    ProducerKind producerKind = ProducerKind::FileInput;
    ChannelFormat activeTransport = ChannelFormat::RGB32;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fpsNumerator = 0;
    uint32_t fpsDenominator = 1;
    ColorTransfer colorTransfer = ColorTransfer::Srgb;
    ColorMatrix colorMatrix = ColorMatrix::Rgb;
    ColorRange colorRange = ColorRange::Full;
    ChromaSiting chromaSiting = ChromaSiting::None;
    AlphaMode alphaMode = AlphaMode::Straight;
    const char* producerName = "";
};

inline constexpr char kPluginProducerName[] = "OBS";
inline constexpr char kFileInputProducerName[] = "QZ RIVU file input";

// Colour description and alpha of each producer and format.
ChannelHeaderInit plugin_header_init(ChannelFormat format, uint32_t index, uint32_t width, uint32_t height,
                                     uint32_t fps_num, uint32_t fps_den);
ChannelHeaderInit file_input_header_init(uint32_t index, uint32_t width, uint32_t height, uint32_t fps);

// Creation over whatever the block holds. The plug-in zeroes a block whose
// identity or camera differ and stamps epochQpc and heartbeatQpc with
// now_qpc; the file input writes over the block, resets serial and leaves
// the epoch to header_set_epoch. Ends Idle, without texture, owned by pid.
void init_channel_header(ChannelHeader& h, const ChannelHeaderInit& init, uint32_t pid, int64_t now_qpc);

// Valid identity and producerPid == pid.
bool header_owned_by(const ChannelHeader& h, uint32_t pid) noexcept;

// A publish may touch the header: owned and not Closed. (A stopped or
// closed channel publishes nothing until the header is created again.)
bool header_accepts_publish(const ChannelHeader& h, uint32_t pid) noexcept;

// The transfer curve of what the file input draws now (a picture is sRGB, a
// video frame its own).
void header_set_color_transfer(ChannelHeader& h, ColorTransfer transfer) noexcept;
// The whole colour description of the frames to come (a producer whose
// source changed its colour between two runs of its texture path).
struct ColorDescription {
    ColorTransfer transfer = ColorTransfer::Bt709;
    ColorMatrix matrix = ColorMatrix::Bt709;
    ColorRange range = ColorRange::Limited;
    bool operator==(const ColorDescription&) const = default;
};
void header_set_color(ChannelHeader& h, const ColorDescription& color) noexcept;

// Adapter of the producer's device, then the epoch (file input: when its
// canvas is created).
void header_set_adapter(ChannelHeader& h, uint32_t luid_low, int32_t luid_high) noexcept;
void header_set_epoch(ChannelHeader& h, int64_t now_qpc) noexcept;

// A new shared texture: state Idle beforehand (header_begin_texture), then
// sharedHandle, generation + 1, serial 0, state Live.
void header_begin_texture(ChannelHeader& h) noexcept;
void header_set_texture(ChannelHeader& h, uint32_t shared_handle) noexcept;

// A frame copied into the texture: frameTimestampNs, serial + 1.
void header_frame_published(ChannelHeader& h, int64_t timestamp_ns) noexcept;

// Every publish attempt: heartbeatQpc.
void header_heartbeat(ChannelHeader& h, int64_t now_qpc) noexcept;
// A publish attempt that found the texture held: mutexMisses + 1.
void header_mutex_missed(ChannelHeader& h) noexcept;

// The plug-in's rules. A camera's new shared texture, created while a
// receiver lives: sharedHandle, the adapter of the creating device,
// generation + 1, serial 0, frameTimestampNs 0; the state is left to the
// first frame.
void header_set_plugin_texture(ChannelHeader& h, uint32_t shared_handle, uint32_t luid_low, int32_t luid_high) noexcept;
// A frame copied into it: frameTimestampNs, the session's serial (one count
// for all its cameras), heartbeatQpc, then after a fence state Live.
void header_plugin_frame_published(ChannelHeader& h, int64_t timestamp_ns, int64_t serial, int64_t now_qpc) noexcept;

// Idle: an owned, not closed header becomes Idle. Returns whether it did.
bool header_idle(ChannelHeader& h, uint32_t pid) noexcept;
// Stop without close (plug-in): an owned header becomes Idle with no
// texture and pid 0 (so it no longer belongs to anyone).
bool header_stop(ChannelHeader& h, uint32_t pid) noexcept;
// close_channel_header: an owned header gets heartbeat now, serial 0,
// timestamp 0, no texture, pid 0, then state Closed.
bool close_channel_header(ChannelHeader& h, uint32_t pid, int64_t now_qpc) noexcept;
// Mapping released without close: an owned header that is not Closed
// becomes Idle; clear_handle also drops the texture handle.
bool header_release(ChannelHeader& h, uint32_t pid, bool clear_handle) noexcept;

}  // namespace qz
