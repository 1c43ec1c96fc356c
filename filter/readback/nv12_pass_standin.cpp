// The NV12 pass's stand-in for runtimes that cannot run its compute shader
// (Wine's compiler rejects it). Its three stages are BGRA staging textures
// that a dispatch fills from the shared texture while the key is held;
// reading a stage runs the pass's arithmetic on the CPU, outside the key,
// straight into the relay slot.
#include "filter/convert/bgra_to_nv12_flattened.h"
#include "filter/readback/nv12_pass_backend.h"

#include <wrl/client.h>

#include <array>
#include <cstring>

namespace qz::readback {
namespace {

using Microsoft::WRL::ComPtr;

class StandinNv12Pass final : public Nv12PassBackend {
public:
    const wchar_t* engine() const noexcept override { return L"CPU"; }

    Created create(ID3D11Device* device, ID3D11DeviceContext* context, uint32_t width, uint32_t height) override {
        release();
        context_ = context;
        width_ = width;
        height_ = height;
        // Write access: the shared texture fills a stage by Map.
        const CD3D11_TEXTURE2D_DESC s(DXGI_FORMAT_B8G8R8A8_UNORM, width, height, 1, 1, 0, D3D11_USAGE_STAGING,
                                      D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
        Created out;
        for (Stage& st : stages_)
            if (FAILED(out.hr = device->CreateTexture2D(&s, nullptr, st.texture.GetAddressOf()))) {
                release();
                return out;
            }
        return out;
    }

    bool dispatch(int k, SharedTexture& shared, const PassColour& colour) override {
        stages_[k].colour = colour;
        return SUCCEEDED(shared.copy_to(context_.Get(), stages_[k].texture.Get()));
    }

    bool prefers_staged_copy() const noexcept override { return true; }

    // Stage k <- a staging texture of this size and format (the intake's RGB
    // stage), by Map on both.
    bool dispatch_staged(int k, ID3D11Texture2D* copy, const PassColour& colour) override {
        stages_[k].colour = colour;
        D3D11_MAPPED_SUBRESOURCE from{}, to{};
        if (FAILED(context_->Map(copy, 0, D3D11_MAP_READ, 0, &from))) return false;
        bool ok = SUCCEEDED(context_->Map(stages_[k].texture.Get(), 0, D3D11_MAP_WRITE, 0, &to));
        ok = ok && from.pData && to.pData && from.RowPitch >= width_ * 4 && to.RowPitch >= width_ * 4;
        if (ok)
            for (uint32_t r = 0; r < height_; ++r)
                std::memcpy(static_cast<uint8_t*>(to.pData) + uint64_t{r} * to.RowPitch,
                            static_cast<const uint8_t*>(from.pData) + uint64_t{r} * from.RowPitch, width_ * 4);
        if (to.pData) context_->Unmap(stages_[k].texture.Get(), 0);
        context_->Unmap(copy, 0);
        return ok;
    }

    // The copy is done when dispatch returns.
    void end_query(int) override {}
    QueryStatus query(int) override { return QueryStatus::Done; }
    void flush() override {}

    HRESULT read(int k, uint8_t* dst) override {
        ID3D11Texture2D* tex = stages_[k].texture.Get();
        D3D11_MAPPED_SUBRESOURCE m{};
        if (HRESULT hr = context_->Map(tex, 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m); FAILED(hr)) return hr;
        const BgraEncoding e = bgra_encoding(stages_[k].colour.range, stages_[k].colour.alpha);
        const bool ok =
            m.pData && m.RowPitch >= width_ * 4 &&
            bgra_to_nv12_flattened(static_cast<const uint8_t*>(m.pData), int(m.RowPitch), dst, int(width_),
                                   dst + uint64_t{width_} * height_, int(width_), int(width_), int(height_), e);
        context_->Unmap(tex, 0);
        return ok ? S_OK : E_FAIL;
    }

    void release() noexcept override {
        for (Stage& s : stages_) s = Stage{};
        context_.Reset();
        width_ = height_ = 0;
    }

private:
    struct Stage {
        ComPtr<ID3D11Texture2D> texture;
        PassColour colour;
    };
    ComPtr<ID3D11DeviceContext> context_;
    std::array<Stage, kStageCount> stages_{};
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

}  // namespace

std::unique_ptr<Nv12PassBackend> make_standin_nv12_pass() { return std::make_unique<StandinNv12Pass>(); }

}  // namespace qz::readback
