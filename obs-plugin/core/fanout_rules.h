#pragma once
// The fan-out's checks and texts that need no Windows API: which frame
// textures a session takes, the line every fan-out event logs, and the
// locale texts' %1..%9 arguments. Pure: both trees.
#include "channel/channel_header.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The parts of a Direct3D texture description the fan-out checks.
struct FrameShape {
    uint32_t format = 0;  // DXGI_FORMAT
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipLevels = 0;
    uint32_t arraySize = 0;
    uint32_t sampleCount = 0;
    uint32_t sampleQuality = 0;
};

// The format a camera's shared texture gets for a frame of `shape` in a
// session of `format` and size: NV12 for NV12; R8G8B8A8_UNORM for YUY2
// (half the width, rounded down); B8G8R8A8_UNORM for RGB32 (either from
// its typeless form). nullopt for a frame the session does not take.
std::optional<uint32_t> accepted_frame_format(qz::ChannelFormat format, uint32_t width, uint32_t height,
                                              const FrameShape& shape) noexcept;

// The receiver's heartbeat age in microseconds, -1 when it has none or
// one from the future.
int64_t heartbeat_age_us(int64_t consumer_heartbeat_qpc, int64_t now_qpc, int64_t qpc_frequency) noexcept;

// "instance=%u event=%s hr=0x%08lX generation=... size=WxH" of a fan-out
// event for camera header `h` (a copy), without the "[DShow Fanout] " tag.
std::string fanout_event_text(const char* event, const qz::ChannelHeader& h, int32_t result, uint32_t count,
                              int64_t now_qpc, int64_t qpc_frequency);

// Replaces %1..%9 by the arguments (a missing one by nothing); "%%" stays.
std::string expand_text(std::string_view text, std::initializer_list<std::string_view> args);
