// The fan-out's frame check per session format, the receiver heartbeat
// age and the event line, and the locale texts' arguments.
#include "obs-plugin/core/fanout_rules.h"

#include "channel/shared_texture_layout.h"

#include <gtest/gtest.h>

namespace {

namespace f = qz::dxgi_format;
using qz::ChannelFormat;

// A plain texture: the three ones are a single mip level, a single array slice and one sample, as
// the rows that change them show.
FrameShape shape(uint32_t format, uint32_t w, uint32_t h) { return {format, w, h, 1, 1, 1, 0}; }

// Each row is checked against a 1280x720 session. A YUY2 frame arrives at half width, 640, because
// one four-byte texel carries two pixels. Typeless formats are accepted and come back as their
// UNORM counterpart, while a wrong format, size or texture kind gives nullopt.
TEST(AcceptedFrameFormat, SessionFormatSizeAndSimpleTexturesOnly) {
    struct Case {
        ChannelFormat session;
        FrameShape frame;
        std::optional<uint32_t> expected;
    } cases[] = {
        {ChannelFormat::NV12, shape(f::NV12, 1280, 720), f::NV12},
        {ChannelFormat::NV12, shape(f::B8G8R8A8_UNORM, 1280, 720), std::nullopt},
        {ChannelFormat::NV12, shape(f::NV12, 1920, 1080), std::nullopt},  // OBS resized mid-session
        {ChannelFormat::YUY2, shape(f::R8G8B8A8_TYPELESS, 640, 720), f::R8G8B8A8_UNORM},
        {ChannelFormat::YUY2, shape(f::R8G8B8A8_UNORM, 1280, 720), std::nullopt},
        {ChannelFormat::RGB32, shape(f::B8G8R8A8_TYPELESS, 1280, 720), f::B8G8R8A8_UNORM},
        {ChannelFormat::RGB32, shape(f::B8G8R8A8_UNORM, 1279, 720), std::nullopt},
        {ChannelFormat::NV12, {f::NV12, 1280, 720, 2, 1, 1, 0}, std::nullopt},  // mip levels
        {ChannelFormat::NV12, {f::NV12, 1280, 720, 1, 2, 1, 0}, std::nullopt},  // array
        {ChannelFormat::NV12, {f::NV12, 1280, 720, 1, 1, 4, 0}, std::nullopt},  // multisampled
    };
    for (const Case& c : cases)
        EXPECT_EQ(accepted_frame_format(c.session, 1280, 720, c.frame), c.expected)
            << static_cast<int>(c.session) << " " << c.frame.format << " " << c.frame.width;
}

// The age is (7,500,000 - 7,000,000) ticks at 10,000,000 per second, which is 50,000 microseconds.
// The instance is printed one-based, so index 1 reads as 2.
TEST(FanoutEventText, CarriesTheHeaderAndTheHeartbeatAge) {
    qz::ChannelHeader h{};
    h.instanceIndex = 1;
    h.generation = 3;
    h.serial = 41;
    h.consumers = 1;
    h.consumerHeartbeatQpc = 7'000'000;
    h.width = 1280;
    h.height = 720;
    EXPECT_EQ(fanout_event_text("stalled-mutex", h, 0x102, 120, 7'500'000, 10'000'000),
              "instance=2 event=stalled-mutex hr=0x00000102 generation=3 serial=41 consumers=1 "
              "heartbeat-age-us=50000 mutex-misses=120 size=1280x720");
    // A heartbeat of 0 means none was recorded, so it has no age.
    EXPECT_EQ(heartbeat_age_us(0, 100, 10), -1);
    EXPECT_EQ(heartbeat_age_us(200, 100, 10), -1);  // from the future
}

TEST(ExpandText, NumberedArguments) {
    EXPECT_EQ(expand_text("%1 is held by %2.", {"QZ RIVU 2", "OBS (process 42)"}),
              "QZ RIVU 2 is held by OBS (process 42).");
    // Arguments may appear in any order, and a number without an argument expands to nothing.
    EXPECT_EQ(expand_text("%2-%1-%3", {"a", "b"}), "b-a-");
    // A percent sign without a digit after it stays as it is, also at the very end.
    EXPECT_EQ(expand_text("100% of %1", {"x"}), "100% of x");
    EXPECT_EQ(expand_text("end %", {}), "end %");
}

}  // namespace
