#include "channel/channel_header_writer.h"

#include "channel/channel_header_reader.h"

#include <cstring>

namespace qz {
namespace {

constexpr int32_t as_int(ChannelState s) { return static_cast<int32_t>(s); }

bool owned_and_open(const ChannelHeader& h, uint32_t pid) noexcept {
    return header_owned_by(h, pid) && header_load(h.state) != as_int(ChannelState::Closed);
}

}  // namespace

ChannelHeaderInit plugin_header_init(ChannelFormat format, uint32_t index, uint32_t width, uint32_t height,
                                     uint32_t fps_num, uint32_t fps_den) {
    ChannelHeaderInit init;
    init.format = format;
    init.index = index;
    init.producerKind = ProducerKind::Plugin;
    init.activeTransport = format;
    init.width = width;
    init.height = height;
    init.fpsNumerator = fps_num;
    init.fpsDenominator = fps_den;
    const bool rgb = format == ChannelFormat::RGB32;
    init.colorTransfer = rgb ? ColorTransfer::Srgb : ColorTransfer::Bt709;
    init.colorMatrix = rgb ? ColorMatrix::Rgb : ColorMatrix::Bt709;
    init.colorRange = rgb ? ColorRange::Full : ColorRange::Limited;
    init.chromaSiting = rgb ? ChromaSiting::None : ChromaSiting::Subsampled;
    init.alphaMode = rgb ? AlphaMode::Premultiplied : AlphaMode::Opaque;
    init.producerName = kPluginProducerName;
    return init;
}

ChannelHeaderInit file_input_header_init(uint32_t index, uint32_t width, uint32_t height, uint32_t fps) {
    ChannelHeaderInit init;
    init.index = index;
    init.width = width;
    init.height = height;
    init.fpsNumerator = fps;
    init.fpsDenominator = 1;
    init.producerName = kFileInputProducerName;
    return init;
}

void init_channel_header(ChannelHeader& h, const ChannelHeaderInit& init, uint32_t pid, int64_t now_qpc) {
    const bool plugin = init.producerKind == ProducerKind::Plugin;
    if (plugin && (!header_identity_valid(h) || h.instanceIndex != init.index)) std::memset(&h, 0, sizeof(h));

    header_store(h.state, as_int(ChannelState::Idle));
    header_store(h.sharedHandle, 0u);
    if (!plugin) header_store(h.serial, int64_t{0});

    h.magic = kChannelMagic;
    h.version = kChannelVersion;
    h.size = kChannelHeaderSize;
    h.instanceIndex = init.index;
    h.formatKind = static_cast<uint32_t>(init.format);
    h.producerKind = static_cast<uint32_t>(init.producerKind);
    h.activeTransport = static_cast<uint32_t>(init.activeTransport);
    h.producerPid = pid;
    std::memset(h.producerName, 0, sizeof(h.producerName));
    std::strncpy(h.producerName, init.producerName ? init.producerName : "", sizeof(h.producerName) - 1);
    h.width = init.width;
    h.height = init.height;
    h.fpsNumerator = init.fpsNumerator;
    h.fpsDenominator = init.fpsDenominator;
    h.colorPrimaries = 1;
    h.colorTransfer = static_cast<uint32_t>(init.colorTransfer);
    h.colorMatrix = static_cast<uint32_t>(init.colorMatrix);
    h.colorRange = static_cast<uint32_t>(init.colorRange);
    h.chromaSiting = static_cast<uint32_t>(init.chromaSiting);
    h.bitsPerComponent = 8;
    h.alphaMode = static_cast<uint32_t>(init.alphaMode);
    if (plugin) {
        header_store(h.epochQpc, now_qpc);
        header_store(h.heartbeatQpc, now_qpc);
    }
    header_fence();
}

bool header_owned_by(const ChannelHeader& h, uint32_t pid) noexcept {
    return pid != 0 && header_identity_valid(h) && h.producerPid == pid;
}

bool header_accepts_publish(const ChannelHeader& h, uint32_t pid) noexcept { return owned_and_open(h, pid); }

void header_set_color_transfer(ChannelHeader& h, ColorTransfer transfer) noexcept {
    h.colorTransfer = static_cast<uint32_t>(transfer);
}

void header_set_color(ChannelHeader& h, const ColorDescription& color) noexcept {
    h.colorTransfer = static_cast<uint32_t>(color.transfer);
    h.colorMatrix = static_cast<uint32_t>(color.matrix);
    h.colorRange = static_cast<uint32_t>(color.range);
    header_fence();
}

void header_set_adapter(ChannelHeader& h, uint32_t luid_low, int32_t luid_high) noexcept {
    h.adapterLuidLow = luid_low;
    h.adapterLuidHigh = luid_high;
    header_fence();
}

void header_set_epoch(ChannelHeader& h, int64_t now_qpc) noexcept { header_store(h.epochQpc, now_qpc); }

void header_begin_texture(ChannelHeader& h) noexcept { header_store(h.state, as_int(ChannelState::Idle)); }

void header_set_texture(ChannelHeader& h, uint32_t shared_handle) noexcept {
    header_store(h.sharedHandle, shared_handle);
    header_add(h.generation, int64_t{1});
    header_store(h.serial, int64_t{0});
    header_store(h.state, as_int(ChannelState::Live));
}

void header_frame_published(ChannelHeader& h, int64_t timestamp_ns) noexcept {
    header_store(h.frameTimestampNs, timestamp_ns);
    header_add(h.serial, int64_t{1});
}

void header_heartbeat(ChannelHeader& h, int64_t now_qpc) noexcept { header_store(h.heartbeatQpc, now_qpc); }

void header_mutex_missed(ChannelHeader& h) noexcept { header_add(h.mutexMisses, int64_t{1}); }

void header_set_plugin_texture(ChannelHeader& h, uint32_t shared_handle, uint32_t luid_low,
                               int32_t luid_high) noexcept {
    header_store(h.sharedHandle, shared_handle);
    h.adapterLuidLow = luid_low;
    h.adapterLuidHigh = luid_high;
    header_add(h.generation, int64_t{1});
    header_store(h.serial, int64_t{0});
    header_store(h.frameTimestampNs, int64_t{0});
}

void header_plugin_frame_published(ChannelHeader& h, int64_t timestamp_ns, int64_t serial, int64_t now_qpc) noexcept {
    header_store(h.frameTimestampNs, timestamp_ns);
    header_store(h.serial, serial);
    header_store(h.heartbeatQpc, now_qpc);
    header_fence();
    header_store(h.state, as_int(ChannelState::Live));
}

bool header_idle(ChannelHeader& h, uint32_t pid) noexcept {
    if (!owned_and_open(h, pid)) return false;
    header_store(h.state, as_int(ChannelState::Idle));
    return true;
}

bool header_stop(ChannelHeader& h, uint32_t pid) noexcept {
    if (!owned_and_open(h, pid)) return false;
    header_store(h.state, as_int(ChannelState::Idle));
    header_store(h.sharedHandle, 0u);
    header_store(h.producerPid, 0u);
    return true;
}

bool close_channel_header(ChannelHeader& h, uint32_t pid, int64_t now_qpc) noexcept {
    if (!header_owned_by(h, pid)) return false;
    header_store(h.heartbeatQpc, now_qpc);
    header_store(h.serial, int64_t{0});
    header_store(h.frameTimestampNs, int64_t{0});
    h.sharedHandle = 0;
    h.producerPid = 0;
    header_fence();
    header_store(h.state, as_int(ChannelState::Closed));
    return true;
}

bool header_release(ChannelHeader& h, uint32_t pid, bool clear_handle) noexcept {
    if (!owned_and_open(h, pid)) return false;
    header_store(h.state, as_int(ChannelState::Idle));
    if (clear_handle) header_store(h.sharedHandle, 0u);
    return true;
}

}  // namespace qz
