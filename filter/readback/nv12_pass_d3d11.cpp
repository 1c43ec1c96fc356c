// The RGB-to-NV12 pass on Direct3D 11: nv12_pass_shader.hlsl, compiled once per
// process at run time with D3DCompile from the system folder (the filter
// imports no compiler), one dispatch per frame into a R32_UINT texture
// whose bytes are the NV12 planes, read back through three staging stages.
#include "channel/win32/win_handle.h"
#include "filter/readback/intake_device.h"
#include "filter/readback/nv12_pass_backend.h"
#include "filter/readback/nv12_pass_shader.h"  // generated from nv12_pass_shader.hlsl

#include <d3dcommon.h>
#include <wrl/client.h>

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace qz::readback {
namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT kOptimizationLevel3 = 1u << 15;  // D3DCOMPILE_OPTIMIZATION_LEVEL3

using D3DCompileFn = HRESULT(WINAPI*)(LPCVOID, SIZE_T, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*, LPCSTR, LPCSTR,
                                      UINT, UINT, ID3DBlob**, ID3DBlob**);

// The result of the one compilation, failures included. hr decides whether code is usable; errors
// may hold text even after a success, because the compiler puts its warnings there too.
struct CompiledShader {
    HRESULT hr = E_FAIL;
    std::vector<uint8_t> code;
    std::string errors;
};

// Compiled at most once per process, on the first pass set-up.
const CompiledShader& compiled_shader() {
    static std::once_flag once;
    static CompiledShader shader;
    std::call_once(once, [] {
        UniqueModule lib(LoadLibraryExW(L"d3dcompiler_47.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        auto compile =
            lib ? reinterpret_cast<D3DCompileFn>(reinterpret_cast<void*>(GetProcAddress(lib.get(), "D3DCompile")))
                : nullptr;
        if (!compile) {
            shader.hr = HRESULT_FROM_WIN32(GetLastError());
            if (SUCCEEDED(shader.hr)) shader.hr = E_NOINTERFACE;
            return;
        }
        ComPtr<ID3DBlob> code, errors;
        shader.hr = compile(kNv12PassShader, sizeof kNv12PassShader - 1, nullptr, nullptr, nullptr, "main", "cs_5_0",
                            kOptimizationLevel3, 0, code.GetAddressOf(), errors.GetAddressOf());
        if (errors && errors->GetBufferSize())
            shader.errors.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        while (!shader.errors.empty() && (shader.errors.back() == '\0' || shader.errors.back() == '\n'))
            shader.errors.pop_back();
        if (SUCCEEDED(shader.hr) && code) {
            const auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
            shader.code.assign(p, p + code->GetBufferSize());
        } else if (SUCCEEDED(shader.hr)) {
            shader.hr = E_FAIL;
        }
        // The compiler stays loaded: the module may compile again in
        // another filter object, and unloading it buys nothing.
        static_cast<void>(lib.release());
    });
    return shader;
}

class D3D11Nv12Pass final : public Nv12PassBackend {
public:
    const wchar_t* engine() const noexcept override { return L"GPU"; }

    Created create(ID3D11Device* device, ID3D11DeviceContext* context, uint32_t width, uint32_t height) override {
        release();
        device_ = device;
        context_ = context;
        width_ = width;
        height_ = height;
        Created out;
        const CD3D11_TEXTURE2D_DESC in(DXGI_FORMAT_B8G8R8A8_UNORM, width, height, 1, 1, D3D11_BIND_SHADER_RESOURCE);
        if (FAILED(out.hr = device->CreateTexture2D(&in, nullptr, input_.GetAddressOf())) ||
            FAILED(out.hr = device->CreateShaderResourceView(input_.Get(), nullptr, inputView_.GetAddressOf())))
            return fail(out);
        const CD3D11_TEXTURE2D_DESC o(DXGI_FORMAT_R32_UINT, (width + 3) / 4, height * 3 / 2, 1, 1,
                                      D3D11_BIND_UNORDERED_ACCESS);
        if (FAILED(out.hr = device->CreateTexture2D(&o, nullptr, output_.GetAddressOf())) ||
            FAILED(out.hr = device->CreateUnorderedAccessView(output_.Get(), nullptr, outputView_.GetAddressOf())))
            return fail(out);
        const CompiledShader& cs = compiled_shader();
        out.compilerText = cs.errors;
        if (FAILED(out.hr = cs.hr) || FAILED(out.hr = device->CreateComputeShader(cs.code.data(), cs.code.size(),
                                                                                  nullptr, shader_.GetAddressOf())))
            return fail(out);
        D3D11_BUFFER_DESC cb{};
        cb.ByteWidth = 32;
        cb.Usage = D3D11_USAGE_DEFAULT;
        cb.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        if (FAILED(out.hr = device->CreateBuffer(&cb, nullptr, constants_.GetAddressOf()))) return fail(out);
        const CD3D11_TEXTURE2D_DESC s(o.Format, o.Width, o.Height, 1, 1, 0, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
        const D3D11_QUERY_DESC qd{D3D11_QUERY_EVENT, 0};
        for (Stage& st : stages_)
            if (FAILED(out.hr = device->CreateTexture2D(&s, nullptr, st.texture.GetAddressOf())) ||
                FAILED(out.hr = device->CreateQuery(&qd, st.query.GetAddressOf())))
                return fail(out);
        return out;
    }

    bool dispatch(int k, SharedTexture& shared, const PassColour& colour) override {
        // The order must match cbuffer Pass in the shader. Range 2 stretches 16..235 to 0..1
        // before the conversion, and alpha 1 multiplies the colour by its alpha; other values skip
        // these steps.
        const uint32_t words[8] = {width_, height_, colour.transfer, colour.range, colour.alpha, 0, 0, 0};
        context_->UpdateSubresource(constants_.Get(), 0, nullptr, words, 0, 0);
        // Copying first means the shader no longer depends on the shared texture. A failure
        // returns before anything is bound, so nothing has to be undone.
        if (FAILED(shared.copy_to(context_.Get(), input_.Get()))) return false;
        ID3D11ShaderResourceView* views[1] = {inputView_.Get()};
        ID3D11UnorderedAccessView* access[1] = {outputView_.Get()};
        ID3D11Buffer* buffers[1] = {constants_.Get()};
        context_->CSSetShader(shader_.Get(), nullptr, 0);
        context_->CSSetShaderResources(0, 1, views);
        context_->CSSetUnorderedAccessViews(0, 1, access, nullptr);
        context_->CSSetConstantBuffers(0, 1, buffers);
        // Both counts round up to whole 16 x 16 groups: 480 x 1620 texels take 30 x 102 groups.
        // These cover 1632 rows, and the shader returns early for the 12 beyond the frame.
        context_->Dispatch(((width_ + 3) / 4 + 15) / 16, (height_ * 3 / 2 + 15) / 16, 1);
        // A context keeps references to what is bound to it, so without unbinding release() could
        // not free these objects while the context lives on.
        ID3D11ShaderResourceView* noView[1] = {};
        ID3D11UnorderedAccessView* noAccess[1] = {};
        ID3D11Buffer* noBuffer[1] = {};
        context_->CSSetShaderResources(0, 1, noView);
        context_->CSSetUnorderedAccessViews(0, 1, noAccess, nullptr);
        context_->CSSetConstantBuffers(0, 1, noBuffer);
        context_->CSSetShader(nullptr, nullptr, 0);
        // The GPU runs this after the dispatch. Once it is queued, the next frame may reuse the
        // input and output textures without disturbing stage k.
        context_->CopyResource(stages_[k].texture.Get(), output_.Get());
        return true;
    }

    // An event query completes when all commands issued before End are done, so this must follow
    // the dispatch that fills stage k.
    void end_query(int k) override { context_->End(stages_[k].query.Get()); }

    QueryStatus query(int k) override { return query_status(context_.Get(), stages_[k].query.Get()); }

    // query polls without flushing, so the commands have to be submitted here for it to make
    // progress.
    void flush() override { context_->Flush(); }

    HRESULT read(int k, uint8_t* dst) override {
        ID3D11Texture2D* tex = stages_[k].texture.Get();
        D3D11_MAPPED_SUBRESOURCE m{};
        // DO_NOT_WAIT keeps the caller from blocking: a stage the GPU still uses gives
        // DXGI_ERROR_WAS_STILL_DRAWING, with nothing mapped and dst untouched.
        if (HRESULT hr = context_->Map(tex, 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m); FAILED(hr)) return hr;
        // Rows of at least width bytes (padded to whole texels).
        if (!m.pData || m.RowPitch < width_) {
            context_->Unmap(tex, 0);
            return E_FAIL;
        }
        const uint64_t rows = uint64_t{height_} * 3 / 2;
        // Going row by row removes the driver's padding: with a width of 1920 and a pitch of 2048,
        // row 1 moves from offset 2048 to 1920. Chroma rows follow luma directly, and dst must
        // hold 3110400 bytes at 1920 x 1080.
        for (uint64_t r = 0; r < rows; ++r)
            std::memcpy(dst + r * width_, static_cast<const uint8_t*>(m.pData) + r * m.RowPitch, width_);
        context_->Unmap(tex, 0);
        return S_OK;
    }

    // May be called on an empty or half-built pass, since resetting a null ComPtr does nothing.
    // After it, create must succeed before a stage can be used again.
    void release() noexcept override {
        for (Stage& s : stages_) s = Stage{};
        constants_.Reset();
        shader_.Reset();
        outputView_.Reset();
        output_.Reset();
        inputView_.Reset();
        input_.Reset();
        context_.Reset();
        device_.Reset();
        width_ = height_ = 0;
    }

private:
    struct Stage {
        ComPtr<ID3D11Texture2D> texture;
        ComPtr<ID3D11Query> query;
    };

    // Frees whatever create had built so far, while out keeps the failing hr and the compiler text
    // for the caller.
    Created& fail(Created& out) noexcept {
        release();
        return out;
    }

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<ID3D11Texture2D> input_;
    ComPtr<ID3D11ShaderResourceView> inputView_;
    ComPtr<ID3D11Texture2D> output_;
    ComPtr<ID3D11UnorderedAccessView> outputView_;
    ComPtr<ID3D11ComputeShader> shader_;
    ComPtr<ID3D11Buffer> constants_;
    std::array<Stage, kStageCount> stages_{};
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

}  // namespace

// Gives an empty pass that touches no device and compiles nothing until create is called.
std::unique_ptr<Nv12PassBackend> make_d3d11_nv12_pass() { return std::make_unique<D3D11Nv12Pass>(); }

}  // namespace qz::readback
