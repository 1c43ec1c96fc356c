#include "obs-plugin/core/fanout_rules.h"

#include "channel/shared_texture_layout.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

std::optional<uint32_t> accepted_frame_format(qz::ChannelFormat format, uint32_t width, uint32_t height,
                                              const FrameShape& shape) noexcept {
    namespace f = qz::dxgi_format;
    // 0 stands for no match, so a wrong format and a wrong shape leave through the same return
    // below.
    uint32_t accepted = 0;
    uint32_t expected_width = width;
    switch (format) {
        case qz::ChannelFormat::NV12:
            if (shape.format == f::NV12) accepted = f::NV12;
            break;
        case qz::ChannelFormat::YUY2:
            if (shape.format == f::R8G8B8A8_UNORM || shape.format == f::R8G8B8A8_TYPELESS) accepted = f::R8G8B8A8_UNORM;
            // One RGBA texel carries two YUY2 pixels, so a 1280-wide session expects a 640-wide
            // texture.
            expected_width = width / 2;
            break;
        case qz::ChannelFormat::RGB32:
            if (shape.format == f::B8G8R8A8_UNORM || shape.format == f::B8G8R8A8_TYPELESS) accepted = f::B8G8R8A8_UNORM;
            break;
    }
    if (!accepted || shape.width != expected_width || shape.height != height || shape.mipLevels != 1 ||
        shape.arraySize != 1 || shape.sampleCount != 1 || shape.sampleQuality != 0)
        return std::nullopt;
    return accepted;
}

int64_t heartbeat_age_us(int64_t consumer_heartbeat_qpc, int64_t now_qpc, int64_t qpc_frequency) noexcept {
    // The frequency test also guards the divisions below.
    if (consumer_heartbeat_qpc < 1 || consumer_heartbeat_qpc > now_qpc || qpc_frequency <= 0) return -1;
    const int64_t ticks = now_qpc - consumer_heartbeat_qpc;
    // Whole seconds and the remainder are scaled apart to keep the products small: 500,000 ticks
    // at 10,000,000 per second give 0 + 50,000 us.
    return ticks / qpc_frequency * 1'000'000 + ticks % qpc_frequency * 1'000'000 / qpc_frequency;
}

std::string fanout_event_text(const char* event, const qz::ChannelHeader& h, int32_t result, uint32_t count,
                              int64_t now_qpc, int64_t qpc_frequency) {
    char line[320];
    // snprintf cuts an overlong line at 319 characters and still terminates it.
    std::snprintf(line, sizeof(line),
                  "instance=%u event=%s hr=0x%08" PRIX32 " generation=%" PRId64 " serial=%" PRId64 " consumers=%" PRId32
                  " heartbeat-age-us=%" PRId64 " mutex-misses=%u size=%ux%u",
                  h.instanceIndex + 1, event ? event : "", static_cast<uint32_t>(result), h.generation, h.serial,
                  h.consumers, heartbeat_age_us(h.consumerHeartbeatQpc, now_qpc, qpc_frequency), count, h.width,
                  h.height);
    return line;
}

std::string expand_text(std::string_view text, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> list(args);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 1 < text.size()) {
            const char d = text[i + 1];
            if (d >= '1' && d <= '9') {
                const size_t k = static_cast<size_t>(d - '1');
                if (k < list.size()) out.append(list[k]);
                // The digit is skipped even when its argument is missing, so "%2-%1-%3" with a and
                // b gives "b-a-". Inserted text is not scanned again.
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}
