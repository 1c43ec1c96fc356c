// Direct3D 11 video acceleration on a device of ours: FFmpeg can use the
// device only where it has a video device; without one (as under Wine) the
// decoder decodes in software and the device keeps no extra reference.
#include "native/video/d3d11va_device.h"
#include "native/video/tests/video_fixture.h"
#include "native/video/video_decoder.h"
#include "native/video/video_probe.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

namespace {

using Microsoft::WRL::ComPtr;

ULONG references(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

TEST(D3d11vaDevice, WithoutAVideoDeviceTheDecoderRunsInSoftware) {
    ComPtr<ID3D11Device> device;
    ASSERT_HRESULT_SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                               D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT,
                                               nullptr, 0, D3D11_SDK_VERSION, &device, nullptr, nullptr));
    ComPtr<ID3D11VideoDevice> video;
    const bool hasVideoDevice = SUCCEEDED(device.As(&video));
    video.Reset();
    const ULONG before = references(device.Get());
    {
        qz::ff::Buffer hw = qz::d3d11va_device(device.Get());
        EXPECT_EQ(hw != nullptr, hasVideoDevice);
    }
    EXPECT_EQ(references(device.Get()), before);
    EXPECT_EQ(qz::d3d11va_device(nullptr), nullptr);

    if (hasVideoDevice) GTEST_SKIP() << "this runtime decodes on the GPU";
    qz::VideoDecoder::Options options;
    options.hardwareDevice = [&] { return qz::d3d11va_device(device.Get()); };
    qz::VideoDecoder decoder(qz::open_video(qz::test::video_fixture("quad.mp4")), options);
    EXPECT_FALSE(decoder.hardware_in_use());
    const qz::VideoFrameInfo info = decoder.next();
    EXPECT_TRUE(info.hasFrame);
    EXPECT_FALSE(info.hardware);
    EXPECT_EQ(references(device.Get()), before);
}

}  // namespace
