#pragma once
// The media canvas's Direct3D side: the device (and, in the shipped build,
// its video device for the video processor), the canvas texture that every
// publish copies into the camera's shared texture, and CPU access to the
// canvas for what the CPU draws. The shipped build's canvas is a DEFAULT
// BGRA texture bound as shader resource and render target, written by
// UpdateSubresource from a CPU buffer; Wine's runtime has no video device
// and reads a DEFAULT texture slowly, so the Wine test build's canvas is a
// STAGING texture the CPU maps. One selection point: canvas_factory.cpp.
#include "native/placement/canvas_blit.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>

namespace qz {

class CanvasBackend {
public:
    virtual ~CanvasBackend() = default;
    CanvasBackend(const CanvasBackend&) = delete;
    CanvasBackend& operator=(const CanvasBackend&) = delete;

    ID3D11Device* device() const noexcept { return device_.Get(); }
    ID3D11DeviceContext* context() const noexcept { return context_.Get(); }
    // What a publish copies; on the device above.
    ID3D11Texture2D* texture() const noexcept { return texture_.Get(); }
    // Null in the Wine test build.
    ID3D11VideoDevice* video_device() const noexcept { return videoDevice_.Get(); }
    ID3D11VideoContext* video_context() const noexcept { return videoContext_.Get(); }
    // The GPU canvas's description (DEFAULT, SRV | RTV): the shared texture
    // is made like it in both builds.
    const D3D11_TEXTURE2D_DESC& shared_desc() const noexcept { return sharedDesc_; }
    uint32_t width() const noexcept { return sharedDesc_.Width; }
    uint32_t height() const noexcept { return sharedDesc_.Height; }

    // The whole canvas for the CPU to write, until end_write: commit true
    // makes what was written the canvas; false (the drawing failed) keeps
    // the canvas as it was where the build can (the shipped one).
    virtual CanvasPixels begin_write() = 0;
    virtual void end_write(bool commit) noexcept = 0;
    // Opaque black.
    virtual void clear_black() = 0;

protected:
    CanvasBackend() = default;

    Microsoft::WRL::ComPtr<ID3D11Device> device_;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context_;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture_;
    Microsoft::WRL::ComPtr<ID3D11VideoDevice> videoDevice_;
    Microsoft::WRL::ComPtr<ID3D11VideoContext> videoContext_;
    D3D11_TEXTURE2D_DESC sharedDesc_{};
};

// A CPU write of the canvas for one scope; uncommitted on the way out of a
// failure.
class [[nodiscard]] CanvasWrite {
public:
    explicit CanvasWrite(CanvasBackend& canvas) : canvas_(canvas), pixels_(canvas.begin_write()) {}
    ~CanvasWrite() {
        if (!done_) canvas_.end_write(false);
    }
    CanvasWrite(const CanvasWrite&) = delete;
    CanvasWrite& operator=(const CanvasWrite&) = delete;

    const CanvasPixels& pixels() const noexcept { return pixels_; }
    void commit() noexcept {
        done_ = true;
        canvas_.end_write(true);
    }

private:
    CanvasBackend& canvas_;
    CanvasPixels pixels_;
    bool done_ = false;
};

// The build's canvas of width x height; throws MediaError with the failed
// step ("初始化 D3D11", "初始化解码线程保护", "初始化 GPU 视频设备",
// "初始化 GPU 视频上下文", "创建输出画布", "创建画布清除视图").
std::unique_ptr<CanvasBackend> create_canvas_backend(uint32_t width, uint32_t height);

// The two implementations; only canvas_factory.cpp chooses.
std::unique_ptr<CanvasBackend> create_d3d11_canvas(uint32_t width, uint32_t height);
std::unique_ptr<CanvasBackend> create_standin_canvas(uint32_t width, uint32_t height);

namespace canvas_detail {
// The canvas description of the shipped build.
D3D11_TEXTURE2D_DESC gpu_canvas_desc(uint32_t width, uint32_t height) noexcept;
// D3D11CreateDevice on the default adapter (hardware, BGRA and video
// support) with the immediate context multithread-protected.
void create_canvas_device(Microsoft::WRL::ComPtr<ID3D11Device>& device,
                          Microsoft::WRL::ComPtr<ID3D11DeviceContext>& context);
}  // namespace canvas_detail

}  // namespace qz
