// The Wine test build's canvas: a STAGING BGRA texture with CPU read and
// write access on the same kind of device, without the video device the
// runtime lacks. The CPU draws straight into it, and a publish reads it by
// Map (about 1-2 ms at 1080p where a DEFAULT canvas costs about 8 ms).
#include "native/canvas/canvas_backend.h"
#include "native/media/media_error.h"

namespace qz {
namespace {

class StandinCanvas final : public CanvasBackend {
public:
    StandinCanvas(uint32_t width, uint32_t height) {
        canvas_detail::create_canvas_device(device_, context_);
        sharedDesc_ = canvas_detail::gpu_canvas_desc(width, height);
        const CD3D11_TEXTURE2D_DESC d(sharedDesc_.Format, width, height, 1, 1, 0, D3D11_USAGE_STAGING,
                                      D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
        check_hr(device_->CreateTexture2D(&d, nullptr, &texture_), "创建输出画布");
        clear_black();
    }

    CanvasPixels begin_write() override {
        D3D11_MAPPED_SUBRESOURCE m{};
        check_hr(context_->Map(texture_.Get(), 0, D3D11_MAP_READ_WRITE, 0, &m), "更新输出画布");
        return {static_cast<uint8_t*>(m.pData), m.RowPitch, int32_t(width()), int32_t(height())};
    }

    void end_write(bool) noexcept override { context_->Unmap(texture_.Get(), 0); }

    void clear_black() override {
        CanvasWrite write(*this);
        fill_opaque_black(write.pixels());
        write.commit();
    }
};

}  // namespace

std::unique_ptr<CanvasBackend> create_standin_canvas(uint32_t width, uint32_t height) {
    return std::make_unique<StandinCanvas>(width, height);
}

}  // namespace qz
