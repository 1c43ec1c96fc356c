#include "channel/channel_header_reader.h"

#include <cstring>

namespace qz {

ChannelHeader copy_channel_header(const void* view) noexcept {
    ChannelHeader h;
    std::atomic_thread_fence(std::memory_order_acquire);
    std::memcpy(&h, view, sizeof(h));
    h.producerName[sizeof(h.producerName) - 1] = '\0';
    return h;
}

bool header_identity_valid(const ChannelHeader& h) noexcept {
    return h.magic == kChannelMagic && h.version == kChannelVersion && h.size == kChannelHeaderSize;
}

HeaderFault check_channel_header(const ChannelHeader& h, uint32_t format, uint32_t index) noexcept {
    if (h.magic != kChannelMagic) return HeaderFault::Magic;
    if (h.version != kChannelVersion) return HeaderFault::Version;
    if (h.size != kChannelHeaderSize) return HeaderFault::Size;
    if (h.formatKind < static_cast<uint32_t>(ChannelFormat::RGB32) ||
        h.formatKind > static_cast<uint32_t>(ChannelFormat::YUY2) || (format != kAnyFormat && h.formatKind != format))
        return HeaderFault::Format;
    if (h.state < static_cast<int32_t>(ChannelState::Idle) || h.state > static_cast<int32_t>(ChannelState::Closed))
        return HeaderFault::State;
    if (h.instanceIndex >= kMaxInstances || (index != kAnyInstance && h.instanceIndex != index))
        return HeaderFault::Instance;
    return HeaderFault::None;
}

bool channel_frame_size_valid(uint32_t format, uint32_t width, uint32_t height) noexcept {
    if (width < 16 || width > 8192 || height < 16 || height > 8192) return false;
    if (format == static_cast<uint32_t>(ChannelFormat::NV12)) return width % 2 == 0 && height % 2 == 0;
    if (format == static_cast<uint32_t>(ChannelFormat::YUY2)) return width % 2 == 0;
    return true;
}

std::optional<ChannelHeader> read_channel_header(const void* view, uint32_t format, uint32_t index) noexcept {
    if (!view) return std::nullopt;
    ChannelHeader h = copy_channel_header(view);
    if (check_channel_header(h, format, index) != HeaderFault::None) return std::nullopt;
    return h;
}

bool header_carries_frames(const ChannelHeader& h, uint32_t format, uint32_t index) noexcept {
    return check_channel_header(h, format, index) == HeaderFault::None &&
           h.state == static_cast<int32_t>(ChannelState::Live) && h.sharedHandle != 0 &&
           channel_frame_size_valid(h.formatKind, h.width, h.height);
}

bool header_receiver_present(const ChannelHeader& h, int64_t now_qpc, int64_t qpc_frequency) noexcept {
    const int64_t beat = h.consumerHeartbeatQpc;
    if (h.consumers <= 0 || beat <= 0 || qpc_frequency <= 0 || now_qpc <= 0) return false;
    // Both positive: the difference cannot overflow. A beat written just
    // after `now` was read is younger still.
    return now_qpc - beat < 2 * qpc_frequency;
}

bool producer_heartbeat_stopped(const ChannelHeader& h, int64_t now_qpc, int64_t qpc_frequency) noexcept {
    const int64_t beat = h.heartbeatQpc;
    if (beat <= 0) return true;
    if (qpc_frequency <= 0 || beat >= now_qpc) return false;
    // Both positive: the difference cannot overflow.
    return now_qpc - beat >= kStoppedHeartbeatSeconds * qpc_frequency;
}

bool process_newer_than_header(uint64_t creation_filetime, int64_t epoch_qpc, int64_t now_qpc, uint64_t now_filetime,
                               int64_t qpc_frequency) noexcept {
    if (creation_filetime == 0 || epoch_qpc <= 0 || qpc_frequency <= 0 || epoch_qpc > now_qpc) return false;
    const int64_t ticks = now_qpc - epoch_qpc;
    const int64_t age = (ticks / qpc_frequency) * 10'000'000 + (ticks % qpc_frequency) * 10'000'000 / qpc_frequency;
    if (age < 0 || static_cast<uint64_t>(age) > now_filetime) return false;
    const uint64_t epoch_filetime = now_filetime - static_cast<uint64_t>(age);
    return creation_filetime > epoch_filetime + kPidReuseMargin100ns;
}

}  // namespace qz
