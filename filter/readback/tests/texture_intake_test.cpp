// The texture intake against headers that this test writes itself: a
// texture that cannot be opened is retried with growing pauses and logged
// once per failure streak; a new texture from the producer is tried at once.
// And against a producer in this process whose stand-in texture reports the
// receiver's device removed.
#include "filter/media/media_types.h"
#include "filter/readback/texture_intake.h"
#include "filter/test_producer/test_pattern.h"
#include "channel/channel_header_writer.h"
#include "channel/channel_producer.h"
#include "channel/win32/d3d_adapter.h"
#include "channel/object_names.h"
#include "channel/shared_texture_backends.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qz::readback {
namespace {

constexpr uint32_t kIndex = 2;  // camera 3: no other test uses it

struct HeaderBlock {
    UniqueHandle mapping;
    MappedView view;
    ChannelHeader& h() const { return *view.as<ChannelHeader>(); }
};

// A YUY2 header of this process, Live, naming a texture handle that no
// producer made, on this machine's adapter.
HeaderBlock live_header_without_texture(uint32_t handle) {
    HeaderBlock b;
    b.mapping.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kChannelHeaderSize,
                                       channel_header_name(3, kIndex).c_str()));
    b.view.reset(MapViewOfFile(b.mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, kChannelHeaderSize));
    if (!b.view) return b;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    init_channel_header(b.h(), plugin_header_init(ChannelFormat::YUY2, kIndex, 640, 360, 30, 1), GetCurrentProcessId(),
                        now.QuadPart);
    Microsoft::WRL::ComPtr<ID3D11Device> dev;
    if (SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    dev.GetAddressOf(), nullptr, nullptr)))
        if (auto luid = device_adapter_luid(dev.Get())) header_set_adapter(b.h(), luid->LowPart, luid->HighPart);
    header_set_texture(b.h(), handle);
    return b;
}

// A YUY2 intake of camera 3 with its log, run in pump cycles that read no
// frame.
struct LoggedIntake {
    std::vector<std::wstring> lines;
    TextureIntake intake{kIndex, ChannelFormat::YUY2, [this](const std::wstring& l) { lines.push_back(l); }};
    std::vector<uint8_t> slot = std::vector<uint8_t>(frame_bytes(ChannelFormat::YUY2, 640, 360));

    LoggedIntake() {
        intake.configure(640, 360, 30, 1);
        intake.enable();
    }
    void cycles(DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        while (GetTickCount64() < end) {
            int64_t ts = 0;
            EXPECT_FALSE(intake.read_frame(slot.data(), slot.size(), &ts));
            Sleep(2);  // the pump's shortest cycle
        }
    }
    int failure_lines() const {
        int n = 0;
        for (const auto& l : lines)
            if (l.find(L"YUY2 OpenSharedResource/keyed mutex failed") != std::wstring::npos ||
                l.find(L"YUY2 bridge GPU adapter was not found") != std::wstring::npos ||
                l.find(L"YUY2 D3D11CreateDevice failed") != std::wstring::npos)
                ++n;
        return n;
    }
};

TEST(TextureIntake, FailedOpenBacksOffAndIsLoggedOncePerStreak) {
    HeaderBlock block = live_header_without_texture(0x7654);
    ASSERT_TRUE(block.view);
    LoggedIntake logged;
    TextureIntake& intake = logged.intake;
    auto cycles = [&](DWORD ms) { logged.cycles(ms); };
    auto failure_lines = [&] { return logged.failure_lines(); };

    cycles(3000);
    EXPECT_EQ(failure_lines(), 1) << "one line per failure streak";
    // Without back-off: about 1000 attempts in 3 s of 2 ms cycles.
    EXPECT_GE(intake.open_failures(), 3u);
    EXPECT_LE(intake.open_failures(), 15u);
    EXPECT_EQ(block.h().consumers, 1) << "the receiver is announced while the texture cannot be opened";

    // The producer makes a new texture: tried at once, a new streak.
    const uint32_t before = intake.open_failures();
    header_set_texture(block.h(), 0x7656);
    cycles(50);
    EXPECT_EQ(failure_lines(), 2);
    EXPECT_LT(intake.open_failures(), before);

    intake.disable();
    EXPECT_EQ(block.h().consumers, 0);
}

// Live without a texture (the producer serves a read-back group's
// follower this way): nothing is tried, nothing failed, no back-off, so the
// texture that comes later is opened at once.
TEST(TextureIntake, ALiveHeaderWithoutTextureIsNoFailedOpen) {
    HeaderBlock block = live_header_without_texture(0);
    ASSERT_TRUE(block.view);
    LoggedIntake logged;
    logged.cycles(300);
    EXPECT_EQ(logged.intake.open_failures(), 0u);
    EXPECT_EQ(logged.failure_lines(), 0);
    EXPECT_EQ(block.h().consumers, 1) << "the receiver stays announced";

    header_set_texture(block.h(), 0x7654);
    logged.cycles(20);
    EXPECT_EQ(logged.failure_lines(), 1) << "the first texture is tried at once";
}

// A producer in this process publishes the test pattern; the intake reads
// it straight from the texture's memory, or (forced) through the Direct3D
// path's staging ring. Then the receiver's device is removed under it (the
// stand-in's fault seam): the intake gives up the whole GPU side, device
// included, and intact frames flow again from a new device once the open
// back-off has passed.
class IntakeReadPath : public ::testing::TestWithParam<bool> {};

TEST_P(IntakeReadPath, FramesArriveIntactAndARemovedDeviceIsReplaced) {
    const bool ring = GetParam();
    const uint32_t w = 640, h = 360;
    Microsoft::WRL::ComPtr<ID3D11Device> dev;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> ctx;
    ASSERT_TRUE(SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, dev.GetAddressOf(), nullptr, ctx.GetAddressOf())));
    const CD3D11_TEXTURE2D_DESC d(DXGI_FORMAT_NV12, w, h, 1, 1, 0, D3D11_USAGE_STAGING,
                                  D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
    ASSERT_TRUE(SUCCEEDED(dev->CreateTexture2D(&d, nullptr, staging.GetAddressOf())));
    auto producer = ChannelProducer::create(plugin_header_init(ChannelFormat::NV12, kIndex, w, h, 30, 1));
    ASSERT_TRUE(producer);
    producer->attach_device(dev.Get());
    std::vector<uint8_t> pattern(frame_bytes(ChannelFormat::NV12, w, h));
    uint32_t number = 0;

    std::vector<std::wstring> lines;
    TextureIntake intake(kIndex, ChannelFormat::NV12, [&](const std::wstring& l) { lines.push_back(l); });
    intake.force_staging_ring(ring);
    intake.configure(w, h, 30, 1);
    intake.enable();
    std::vector<uint8_t> slot(pattern.size());
    // Publishes and runs pump cycles until a new frame is read or ms pass;
    // the frame read must be one that was published, byte for byte.
    auto next_frame = [&](DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        while (GetTickCount64() < end) {
            testpattern::fill_test_frame(ChannelFormat::NV12, w, h, ++number, pattern.data(), pattern.size());
            producer->publish_written(dev.Get(), ctx.Get(), staging.Get(), [&](uint8_t* rows, uint32_t pitch) {
                for (uint32_t r = 0; r < h * 3 / 2; ++r)
                    std::memcpy(rows + uint64_t{r} * pitch, pattern.data() + uint64_t{r} * w, w);
            });
            for (int c = 0; c < 5; ++c) {
                int64_t ts = 0;
                if (intake.read_frame(slot.data(), slot.size(), &ts))
                    return testpattern::check_test_frame(ChannelFormat::NV12, w, h, slot.data(), slot.size())
                        .has_value();
                Sleep(2);
            }
        }
        return false;
    };
    ASSERT_TRUE(next_frame(10000));
    ASSERT_TRUE(next_frame(2000));
    EXPECT_EQ(intake.devices_created(), 1u);

    ASSERT_TRUE(backend::standin_remove_receiver_device(producer->header()->sharedHandle));
    const ULONGLONG removedAt = GetTickCount64();
    ASSERT_TRUE(next_frame(10000)) << "frames never resume on a removed device";
    std::printf("[ figure ] %s: frames again %llu ms after the device was removed\n", ring ? "staging ring" : "memory",
                GetTickCount64() - removedAt);
    EXPECT_EQ(intake.devices_created(), 2u) << "a new device, not the removed one";
    int lost = 0;
    for (const auto& l : lines) lost += l.find(L"Nv12 readback synchronization lost: 0x887A0005") != std::wstring::npos;
    EXPECT_EQ(lost, 1);
    ASSERT_TRUE(next_frame(2000));
    EXPECT_EQ(intake.devices_created(), 2u);
    EXPECT_GE(intake.counters().delivered, 3u);
    intake.disable();
    producer->close();
}

INSTANTIATE_TEST_SUITE_P(Paths, IntakeReadPath, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "StagingRing" : "Memory"); });

}  // namespace
}  // namespace qz::readback
