// The shipped canvas: a DEFAULT BGRA texture bound as shader resource and
// render target on a hardware device with video support, so that decoded
// video frames reach it through the video processor without leaving the
// GPU. What the CPU draws goes up by UpdateSubresource from a buffer.
#include "native/canvas/canvas_backend.h"
#include "native/media/media_error.h"

#include <vector>

namespace qz {

namespace canvas_detail {

D3D11_TEXTURE2D_DESC gpu_canvas_desc(uint32_t width, uint32_t height) noexcept {
    return CD3D11_TEXTURE2D_DESC(DXGI_FORMAT_B8G8R8A8_UNORM, width, height, 1, 1,
                                 D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
}

void create_canvas_device(Microsoft::WRL::ComPtr<ID3D11Device>& device,
                          Microsoft::WRL::ComPtr<ID3D11DeviceContext>& context) {
    check_hr(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                               D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, nullptr, 0,
                               D3D11_SDK_VERSION, &device, nullptr, &context),
             "初始化 D3D11");
    Microsoft::WRL::ComPtr<ID3D10Multithread> multithread;
    check_hr(context.As(&multithread), "初始化解码线程保护");
    multithread->SetMultithreadProtected(TRUE);
}

}  // namespace canvas_detail

namespace {

using Microsoft::WRL::ComPtr;

class D3D11Canvas final : public CanvasBackend {
public:
    D3D11Canvas(uint32_t width, uint32_t height) {
        canvas_detail::create_canvas_device(device_, context_);
        check_hr(device_.As(&videoDevice_), "初始化 GPU 视频设备");
        check_hr(context_.As(&videoContext_), "初始化 GPU 视频上下文");
        sharedDesc_ = canvas_detail::gpu_canvas_desc(width, height);
        check_hr(device_->CreateTexture2D(&sharedDesc_, nullptr, &texture_), "创建输出画布");
        check_hr(device_->CreateRenderTargetView(texture_.Get(), nullptr, &clearView_), "创建画布清除视图");
        clear_black();
    }

    CanvasPixels begin_write() override {
        buffer_.resize(size_t{width()} * height() * 4);
        return {buffer_.data(), size_t{width()} * 4, int32_t(width()), int32_t(height())};
    }

    void end_write(bool commit) noexcept override {
        if (commit) context_->UpdateSubresource(texture_.Get(), 0, nullptr, buffer_.data(), width() * 4, 0);
    }

    void clear_black() override {
        const float black[4] = {0, 0, 0, 1};
        context_->ClearRenderTargetView(clearView_.Get(), black);
    }

private:
    ComPtr<ID3D11RenderTargetView> clearView_;
    std::vector<uint8_t> buffer_;  // the CPU's canvas, kept between renders
};

}  // namespace

std::unique_ptr<CanvasBackend> create_d3d11_canvas(uint32_t width, uint32_t height) {
    return std::make_unique<D3D11Canvas>(width, height);
}

}  // namespace qz
