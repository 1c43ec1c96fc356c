// The texture intake against headers that this test writes itself: a
// texture that cannot be opened is retried with growing pauses and logged
// once per failure streak; a new texture from the producer is tried at once.
#include "filter/media/media_types.h"
#include "filter/readback/texture_intake.h"
#include "native/channel/channel_header_writer.h"
#include "native/channel/d3d_adapter.h"
#include "native/channel/object_names.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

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

TEST(TextureIntake, FailedOpenBacksOffAndIsLoggedOncePerStreak) {
    HeaderBlock block = live_header_without_texture(0x7654);
    ASSERT_TRUE(block.view);
    std::vector<std::wstring> lines;
    TextureIntake intake(kIndex, ChannelFormat::YUY2, [&](const std::wstring& l) { lines.push_back(l); });
    intake.configure(640, 360, 30, 1);
    intake.enable();
    std::vector<uint8_t> slot(frame_bytes(ChannelFormat::YUY2, 640, 360));
    auto cycles = [&](DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        while (GetTickCount64() < end) {
            int64_t ts = 0;
            EXPECT_FALSE(intake.read_frame(slot.data(), slot.size(), &ts));
            Sleep(2);  // the pump's shortest cycle
        }
    };
    auto failure_lines = [&] {
        int n = 0;
        for (const auto& l : lines)
            if (l.find(L"YUY2 OpenSharedResource/keyed mutex failed") != std::wstring::npos ||
                l.find(L"YUY2 bridge GPU adapter was not found") != std::wstring::npos ||
                l.find(L"YUY2 D3D11CreateDevice failed") != std::wstring::npos)
                ++n;
        return n;
    };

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

}  // namespace
}  // namespace qz::readback
