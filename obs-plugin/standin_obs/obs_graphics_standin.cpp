// Stand-in obs.dll, graphics: the gs_* calls a module makes inside OBS's
// graphics context, on the stand-in's Direct3D 11 device. Textures in the
// typeless colour formats carry a plain and an sRGB view (as libobs-d3d11
// makes them); texture renders render into such a texture; effects are
// OBS effect text turned into HLSL (techniques cut, sampler_state as
// SamplerState with its states kept, texture2d, POSITION and TARGET
// renamed) and compiled for vs_4_0/ps_4_0 by the system's HLSL compiler,
// their uniforms placed by reflection; sprites are drawn with the current
// effect under the matrix and projection stacks, blend state and
// framebuffer sRGB setting. Only what a module's rendering reaches: one
// pass per technique, no depth, float, matrix and texture parameters.
// Test-only.
#include "obs-plugin/standin_obs/standin_graphics.h"

#include <d3d11shader.h>
#include <d3dcompiler.h>

#include <algorithm>

#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

// A uniform's value as the module last set it. Setters only store here; nothing reaches the device
// until bind_stage copies it during gs_draw_sprite, so a value may be set before or inside the
// effect loop, but must be in place before the draw.
struct gs_effect_param {
    std::string name;
    std::vector<uint8_t> value;  // float or matrix bytes
    // Not owned: the setter stores the bare pointer, and bind_stage follows it at draw time, so
    // the texture must outlive the draws that use this parameter.
    gs_texture* texture = nullptr;
    // Asks for the sRGB view, which makes the sampler return linear values. A texture without such
    // a view is sampled through its plain one.
    bool srgb = false;
};

// An effect's translated text, its parameters, and the device objects of one technique.
// Translation fills the text, techniques, sampler states and parameters once; load_technique then
// replaces the shaders, layout and both stages together.
struct gs_effect {
    struct Technique {
        std::string vertex, pixel;
    };
    struct Stage {
        ComPtr<ID3DBlob> code;
        ComPtr<ID3D11Buffer> globals;  // $Globals, when the stage has uniforms
        std::vector<uint8_t> globalBytes;
        // The byte range of one uniform inside globalBytes, read from the compiled shader. The two
        // stages are reflected separately, so the same uniform may have a different offset in
        // each.
        struct Slot {
            std::string name;
            UINT offset, size;
        };
        std::vector<Slot> variables;
        std::vector<std::pair<std::string, UINT>> textures;  // name, slot
        std::vector<std::pair<std::string, UINT>> samplers;
    };
    std::map<std::string, Technique> techniques;
    std::map<std::string, D3D11_SAMPLER_DESC> samplerStates;
    // Held by pointer so that the addresses given out by gs_effect_get_param_by_name stay valid
    // until the effect is deleted, even if the vector's storage moves.
    std::vector<std::unique_ptr<gs_effect_param>> params;
    // Created at first use and keyed by name alone, so both stages and every technique of the
    // effect share one state object per sampler name.
    std::map<std::string, ComPtr<ID3D11SamplerState>> samplers;
    // The compiled technique in use (one at a time).
    std::string loaded;
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11PixelShader> ps;
    ComPtr<ID3D11InputLayout> layout;
    Stage vertexStage, pixelStage;
    // True between a gs_effect_loop call that returned true and the next one, which ends the loop.
    // It is what makes a while loop over gs_effect_loop run its body once.
    bool looping = false;
    // Kept after creation because load_technique compiles from it again whenever another technique
    // is asked for.
    std::string hlsl;
};

// A render target that makes its texture on demand. One round is reset, begin, draw, end; the
// texture is kept between rounds of equal size.
struct gs_texture_render {
    gs_color_format format = GS_BGRA;
    std::unique_ptr<gs_texture> target;
    // Set by end and cleared by reset. While it is true begin refuses, so a module that renders
    // once per frame must reset first or it keeps the old picture.
    bool rendered = false;
    // The target that was bound when begin ran, put back by end. This is what lets one texture
    // render run inside another.
    gs_texture* previous = nullptr;
};

namespace standin {
namespace {

// Indexed as m[row][column]. With row vectors a translation sits in the last row, m[3][0] to
// m[3][2].
struct Matrix {
    float m[4][4];
};

Matrix identity() {
    Matrix r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
}

// Row vectors: v * a * b.
Matrix multiply(const Matrix& a, const Matrix& b) {
    // Must start as zeros, since the loops below add into each element.
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

struct BlendState {
    bool enabled = true;
    gs_blend_type src = GS_BLEND_SRCALPHA;
    gs_blend_type dst = GS_BLEND_INVSRCALPHA;
};

// Drawing state that D3D11 does not keep in this form: the stacks, the current target and effect,
// and cached state objects. It has no lock, so calls that touch it must not overlap.
struct Graphics {
    // Never empty: it starts with one identity, gs_matrix_pop leaves the last entry, and
    // end_target puts an identity back if needed. Other functions call back() on it without
    // checking.
    std::vector<Matrix> matrices{identity()};
    // Shared by gs_projection_push and begin_target, so pushes and pops must nest properly around
    // a texture render; an unmatched pop inside one would take the projection saved for the outer
    // target.
    std::vector<Matrix> projections;
    Matrix projection = identity();
    std::vector<D3D11_VIEWPORT> viewports;
    D3D11_VIEWPORT viewport{};
    std::vector<BlendState> blends;
    BlendState blend;
    bool framebufferSrgb = false;
    // Not owned. Remembered beside the device binding so that gs_enable_framebuffer_srgb can bind
    // the same texture again with its other view.
    gs_texture* target = nullptr;
    gs_effect* effect = nullptr;  // inside gs_effect_loop
    ComPtr<ID3D11Buffer> sprite;
    ComPtr<ID3D11RasterizerState> rasterizer;
    ComPtr<ID3D11DepthStencilState> noDepth;
    std::map<uint32_t, ComPtr<ID3D11BlendState>> blendStates;
};

Graphics& graphics() {
    static Graphics g;
    return g;
}

// The format of the texture itself. An 8-bit colour texture is typeless because D3D11 then allows
// both a plain and an sRGB view on it; the float format has no sRGB form and stays typed. Other
// formats give UNKNOWN, for which no texture can be created.
DXGI_FORMAT typeless_format(gs_color_format f) {
    switch (f) {
        case GS_RGBA: return DXGI_FORMAT_R8G8B8A8_TYPELESS;
        case GS_BGRA: return DXGI_FORMAT_B8G8R8A8_TYPELESS;
        case GS_RGBA16F: return DXGI_FORMAT_R16G16B16A16_FLOAT;
        default: return DXGI_FORMAT_UNKNOWN;
    }
}

DXGI_FORMAT view_format(gs_color_format f, bool srgb) {
    switch (f) {
        case GS_RGBA: return srgb ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
        case GS_BGRA: return srgb ? DXGI_FORMAT_B8G8R8A8_UNORM_SRGB : DXGI_FORMAT_B8G8R8A8_UNORM;
        default: return typeless_format(f);
    }
}

// No default case: a value outside the enumerators listed falls through to the return at the end
// and acts as ONE.
D3D11_BLEND blend_of(gs_blend_type t) {
    switch (t) {
        case GS_BLEND_ZERO: return D3D11_BLEND_ZERO;
        case GS_BLEND_ONE: return D3D11_BLEND_ONE;
        case GS_BLEND_SRCCOLOR: return D3D11_BLEND_SRC_COLOR;
        case GS_BLEND_INVSRCCOLOR: return D3D11_BLEND_INV_SRC_COLOR;
        case GS_BLEND_SRCALPHA: return D3D11_BLEND_SRC_ALPHA;
        case GS_BLEND_INVSRCALPHA: return D3D11_BLEND_INV_SRC_ALPHA;
        case GS_BLEND_DSTCOLOR: return D3D11_BLEND_DEST_COLOR;
        case GS_BLEND_INVDSTCOLOR: return D3D11_BLEND_INV_DEST_COLOR;
        case GS_BLEND_DSTALPHA: return D3D11_BLEND_DEST_ALPHA;
        case GS_BLEND_INVDSTALPHA: return D3D11_BLEND_INV_DEST_ALPHA;
        case GS_BLEND_SRCALPHASAT: return D3D11_BLEND_SRC_ALPHA_SAT;
    }
    return D3D11_BLEND_ONE;
}

ID3D11BlendState* blend_state(const BlendState& b) {
    Graphics& g = graphics();
    // Packs the whole state into one number: the enable flag in bit 0, source from bit 8,
    // destination from bit 16. Enabled with enum values 4 and 5 gives 0x050401. Both values must
    // stay below 256 or keys could collide.
    const uint32_t key = (b.enabled ? 1u : 0u) | uint32_t(b.src) << 8 | uint32_t(b.dst) << 16;
    // operator[] inserts an empty entry for a new key and the reference fills it in place, so the
    // state is created once per combination. If creation fails the entry stays empty and the next
    // draw tries again.
    ComPtr<ID3D11BlendState>& state = g.blendStates[key];
    if (!state) {
        D3D11_BLEND_DESC d{};
        D3D11_RENDER_TARGET_BLEND_DESC& rt = d.RenderTarget[0];
        rt.BlendEnable = b.enabled;
        rt.SrcBlend = rt.SrcBlendAlpha = blend_of(b.src);
        rt.DestBlend = rt.DestBlendAlpha = blend_of(b.dst);
        rt.BlendOp = rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        video().device->CreateBlendState(&d, &state);
    }
    return state.Get();
}

// --- effect text to HLSL ----------------------------------------------------

D3D11_SAMPLER_DESC sampler_desc(const std::string& states) {
    // The values set here stand for whatever the effect text leaves out: linear filtering and
    // clamping. MaxLOD has to be set by hand, as a zeroed description would limit sampling to the
    // top mip level.
    D3D11_SAMPLER_DESC d{};
    d.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    d.MaxLOD = D3D11_FLOAT32_MAX;
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    const std::regex state(R"((\w+)\s*=\s*(\w+)\s*;)");
    for (std::sregex_iterator it(states.begin(), states.end(), state), end; it != end; ++it) {
        const std::string name = (*it)[1], value = (*it)[2];
        if (name == "Filter") {
            // Only Point is told apart; another filter name gives linear. Address modes work alike
            // below: Wrap and Mirror are known, the rest clamp.
            d.Filter = value == "Point" ? D3D11_FILTER_MIN_MAG_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        } else if (name == "AddressU" || name == "AddressV") {
            const D3D11_TEXTURE_ADDRESS_MODE mode = value == "Wrap"     ? D3D11_TEXTURE_ADDRESS_WRAP
                                                    : value == "Mirror" ? D3D11_TEXTURE_ADDRESS_MIRROR
                                                                        : D3D11_TEXTURE_ADDRESS_CLAMP;
            (name == "AddressU" ? d.AddressU : d.AddressV) = mode;
        }
    }
    return d;
}

// Rewrites the text step by step, and the order matters: techniques and sampler states are
// recorded before their blocks are cut or replaced, and uniforms are read from the finished text.
// Returns false with a message when no technique of the accepted shape is found.
bool translate(gs_effect& e, std::string text, std::string& error) {
    // Accepts one pass with a vertex_shader line followed by a pixel_shader line. Captures are the
    // technique's name and the two entry functions; the argument lists are matched but dropped,
    // since D3DCompile needs just the entry name.
    const std::regex technique(
        R"(technique\s+(\w+)\s*\{\s*pass\s*\w*\s*\{\s*vertex_shader\s*=\s*(\w+)\s*\([^)]*\)\s*;\s*pixel_shader\s*=\s*(\w+)\s*\([^)]*\)\s*;\s*\}\s*\})");
    for (std::sregex_iterator it(text.begin(), text.end(), technique), end; it != end; ++it)
        e.techniques[(*it)[1]] = {(*it)[2], (*it)[3]};
    text = std::regex_replace(text, technique, "");
    const std::regex sampler(R"(sampler_state\s+(\w+)\s*\{([^}]*)\}\s*;?)");
    // Keeps the states on the side before the text loses them. For example "sampler_state s {
    // Filter = Point; };" becomes "SamplerState s;", and the point filter survives only in
    // samplerStates.
    for (std::sregex_iterator it(text.begin(), text.end(), sampler), end; it != end; ++it)
        e.samplerStates[(*it)[1]] = sampler_desc((*it)[2]);
    text = std::regex_replace(text, sampler, "SamplerState $1;");
    text = std::regex_replace(text, std::regex(R"(\btexture2d\b)"), "Texture2D");
    // This renames the semantic on vertex inputs as well as outputs, which is why the input layout
    // in load_technique calls its first element SV_Position.
    text = std::regex_replace(text, std::regex(R"(:\s*POSITION\b)"), ": SV_Position");
    text = std::regex_replace(text, std::regex(R"(:\s*TARGET\b)"), ": SV_Target");
    // Matches the plain form of type, name and semicolon. Textures count as parameters too, and so
    // does ViewProj, although bind_stage computes that one itself.
    const std::regex uniform(R"(uniform\s+(\w+)\s+(\w+)\s*;)");
    for (std::sregex_iterator it(text.begin(), text.end(), uniform), end; it != end; ++it) {
        auto p = std::make_unique<gs_effect_param>();
        p->name = (*it)[2];
        e.params.push_back(std::move(p));
    }
    e.hlsl = text;
    if (e.techniques.empty()) error = "no technique";
    return error.empty();
}

// Compiles one entry point and records where its textures, samplers and uniforms ended up. It
// appends to the stage's lists, so the caller must pass a fresh Stage. Uniforms the compiler drops
// as unused do not appear among the bound resources.
bool compile_stage(gs_effect& e, const std::string& entry, const char* target, gs_effect::Stage& stage,
                   std::string& error) {
    ComPtr<ID3DBlob> errors;
    if (FAILED(D3DCompile(e.hlsl.data(), e.hlsl.size(), nullptr, nullptr, nullptr, entry.c_str(), target, 0, 0,
                          &stage.code, &errors))) {
        error = errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize())
                       : "D3DCompile failed";
        return false;
    }
    ComPtr<ID3D11ShaderReflection> reflection;
    if (FAILED(D3DReflect(stage.code->GetBufferPointer(), stage.code->GetBufferSize(), IID_ID3D11ShaderReflection,
                          reinterpret_cast<void**>(reflection.GetAddressOf())))) {
        error = "D3DReflect failed";
        return false;
    }
    D3D11_SHADER_DESC desc{};
    reflection->GetDesc(&desc);
    for (UINT i = 0; i < desc.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC b{};
        reflection->GetResourceBindingDesc(i, &b);
        if (b.Type == D3D_SIT_TEXTURE) stage.textures.emplace_back(b.Name, b.BindPoint);
        if (b.Type == D3D_SIT_SAMPLER) stage.samplers.emplace_back(b.Name, b.BindPoint);
    }
    if (ID3D11ShaderReflectionConstantBuffer* cb = reflection->GetConstantBufferByName("$Globals")) {
        D3D11_SHADER_BUFFER_DESC cd{};
        // The reflection API returns an object even for a buffer that does not exist, so a stage
        // without uniforms is recognised by GetDesc failing. Its globals then stay null and
        // bind_stage skips the buffer.
        if (SUCCEEDED(cb->GetDesc(&cd))) {
            // Constant buffer sizes must be multiples of 16, so the size is rounded up: 68 bytes
            // would become 80, while 64 stays 64. The zeros are what a uniform reads until it is
            // given a value.
            stage.globalBytes.assign((cd.Size + 15) / 16 * 16, 0);
            for (UINT v = 0; v < cd.Variables; ++v) {
                D3D11_SHADER_VARIABLE_DESC vd{};
                cb->GetVariableByIndex(v)->GetDesc(&vd);
                stage.variables.push_back({vd.Name, vd.StartOffset, vd.Size});
            }
            const CD3D11_BUFFER_DESC bd(static_cast<UINT>(stage.globalBytes.size()), D3D11_BIND_CONSTANT_BUFFER);
            video().device->CreateBuffer(&bd, nullptr, &stage.globals);
        }
    }
    return true;
}

// Makes the named technique the effect's current one. Asking for the loaded one costs nothing;
// switching compiles both stages again, so alternating between two techniques compiles at each
// change.
bool load_technique(gs_effect& e, const std::string& name) {
    if (e.loaded == name) return true;
    auto it = e.techniques.find(name);
    if (it == e.techniques.end()) return false;
    std::string error;
    // Everything is built in locals and moved into the effect after the last step has succeeded. A
    // failure therefore leaves the previously loaded technique whole and usable.
    gs_effect::Stage vs, ps;
    ID3D11Device* device = video().device.Get();
    ComPtr<ID3D11VertexShader> vertex;
    ComPtr<ID3D11PixelShader> pixel;
    ComPtr<ID3D11InputLayout> layout;
    // Must match SpriteVertex: four floats of position at byte 0, then two of texture coordinates
    // at byte 16, 24 bytes in all.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"SV_Position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    if (!compile_stage(e, it->second.vertex, "vs_4_0", vs, error) ||
        !compile_stage(e, it->second.pixel, "ps_4_0", ps, error) ||
        FAILED(device->CreateVertexShader(vs.code->GetBufferPointer(), vs.code->GetBufferSize(), nullptr, &vertex)) ||
        FAILED(device->CreatePixelShader(ps.code->GetBufferPointer(), ps.code->GetBufferSize(), nullptr, &pixel)) ||
        FAILED(
            device->CreateInputLayout(elements, 2, vs.code->GetBufferPointer(), vs.code->GetBufferSize(), &layout))) {
        blog(LOG_ERROR, "[standin] technique '%s': %s", name.c_str(), error.c_str());
        return false;
    }
    e.vs = vertex;
    e.ps = pixel;
    e.layout = layout;
    e.vertexStage = std::move(vs);
    e.pixelStage = std::move(ps);
    e.loaded = name;
    return true;
}

gs_effect_param* param(gs_effect& e, const std::string& name) {
    for (auto& p : e.params)
        if (p->name == name) return p.get();
    return nullptr;
}

// ViewProj = current matrix times projection, uploaded column by column
// (HLSL's default packing reads the logical matrix that way).
std::vector<uint8_t> view_proj_bytes() {
    // Read at the moment of the draw, so matrix and projection changes made inside the effect loop
    // still count.
    Graphics& g = graphics();
    const Matrix vp = multiply(g.matrices.back(), g.projection);
    float columns[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) columns[c * 4 + r] = vp.m[r][c];
    std::vector<uint8_t> bytes(sizeof(columns));
    std::memcpy(bytes.data(), columns, sizeof(columns));
    return bytes;
}

ID3D11SamplerState* sampler(gs_effect& e, const std::string& name) {
    ComPtr<ID3D11SamplerState>& s = e.samplers[name];
    if (!s) {
        auto it = e.samplerStates.find(name);
        const D3D11_SAMPLER_DESC d = it != e.samplerStates.end() ? it->second : sampler_desc("");
        video().device->CreateSamplerState(&d, &s);
    }
    return s.Get();
}

// Brings one stage's uniforms, textures and samplers to the device. It runs once per stage for
// each sprite, after the shaders are set, using the places compile_stage found.
void bind_stage(gs_effect& e, gs_effect::Stage& stage, bool pixel) {
    ID3D11DeviceContext* ctx = video().context.Get();
    if (stage.globals) {
        for (const auto& v : stage.variables) {
            std::vector<uint8_t> bytes;
            // ViewProj comes from the stacks, so a value stored in a parameter of that name is
            // never used.
            if (v.name == "ViewProj")
                bytes = view_proj_bytes();
            else if (gs_effect_param* p = param(e, v.name))
                bytes = p->value;
            // A parameter that was never set has no bytes and leaves the buffer as it was. The
            // check keeps the write inside the buffer, and the min keeps a longer value from
            // running over the next uniform.
            if (!bytes.empty() && v.offset + bytes.size() <= stage.globalBytes.size())
                std::memcpy(stage.globalBytes.data() + v.offset, bytes.data(), std::min<size_t>(bytes.size(), v.size));
        }
        ctx->UpdateSubresource(stage.globals.Get(), 0, nullptr, stage.globalBytes.data(), 0, 0);
        ID3D11Buffer* b = stage.globals.Get();
        pixel ? ctx->PSSetConstantBuffers(0, 1, &b) : ctx->VSSetConstantBuffers(0, 1, &b);
    }
    for (const auto& [name, slot] : stage.textures) {
        gs_effect_param* p = param(e, name);
        // A texture parameter that is unset is bound as null rather than skipped, so the slot
        // cannot keep a texture from an earlier draw.
        ID3D11ShaderResourceView* view = nullptr;
        if (p && p->texture) view = (p->srgb && p->texture->srvSrgb ? p->texture->srvSrgb : p->texture->srv).Get();
        pixel ? ctx->PSSetShaderResources(slot, 1, &view) : ctx->VSSetShaderResources(slot, 1, &view);
    }
    for (const auto& [name, slot] : stage.samplers) {
        ID3D11SamplerState* s = sampler(e, name);
        pixel ? ctx->PSSetSamplers(slot, 1, &s) : ctx->VSSetSamplers(slot, 1, &s);
    }
}

void set_render_target(gs_texture* target) {
    Graphics& g = graphics();
    g.target = target;
    ID3D11RenderTargetView* rtv = nullptr;
    // The view is chosen at bind time: sRGB when the setting is on and the texture has such a
    // view, otherwise plain. Later changes of the setting need a new bind.
    if (target) rtv = (g.framebufferSrgb && target->rtvSrgb ? target->rtvSrgb : target->rtv).Get();
    video().context->OMSetRenderTargets(rtv ? 1 : 0, rtv ? &rtv : nullptr, nullptr);
}

struct SpriteVertex {
    float x, y, z, w, u, v;
};

}  // namespace

// Creates the texture and its views, or returns null if a step fails; the partly built texture is
// freed with the unique_ptr.
std::unique_ptr<gs_texture> make_texture(gs_color_format format, uint32_t width, uint32_t height, bool render_target,
                                         const void* pixels) {
    ID3D11Device* device = video().device.Get();
    auto t = std::make_unique<gs_texture>();
    t->format = format;
    t->width = width;
    t->height = height;
    const UINT bind = D3D11_BIND_SHADER_RESOURCE | (render_target ? D3D11_BIND_RENDER_TARGET : 0);
    const CD3D11_TEXTURE2D_DESC desc(typeless_format(format), width, height, 1, 1, bind);
    // Initial pixels are read as tightly packed rows of four bytes per pixel, so a 640-pixel row
    // has a pitch of 2560.
    const D3D11_SUBRESOURCE_DATA data{pixels, width * 4, 0};
    if (FAILED(device->CreateTexture2D(&desc, pixels ? &data : nullptr, &t->texture))) return nullptr;
    for (bool srgb : {false, true}) {
        // The float format keeps its sRGB views null; bind_stage, set_render_target and gs_clear
        // test for that and use the plain view.
        if (srgb && format == GS_RGBA16F) continue;
        const CD3D11_SHADER_RESOURCE_VIEW_DESC sd(D3D11_SRV_DIMENSION_TEXTURE2D, view_format(format, srgb));
        if (FAILED(device->CreateShaderResourceView(t->texture.Get(), &sd, srgb ? &t->srvSrgb : &t->srv)))
            return nullptr;
        if (!render_target) continue;
        const CD3D11_RENDER_TARGET_VIEW_DESC rd(D3D11_RTV_DIMENSION_TEXTURE2D, view_format(format, srgb));
        if (FAILED(device->CreateRenderTargetView(t->texture.Get(), &rd, srgb ? &t->rtvSrgb : &t->rtv))) return nullptr;
    }
    return t;
}

// Saves viewport and projection and pushes an identity matrix, so drawing starts untransformed.
// The projection keeps its old value until the caller sets one, usually with gs_ortho. Each call
// that returns true needs one end_target; a null target changes nothing.
bool begin_target(gs_texture* target, uint32_t cx, uint32_t cy) {
    Graphics& g = graphics();
    if (!target) return false;
    g.viewports.push_back(g.viewport);
    g.projections.push_back(g.projection);
    g.matrices.push_back(identity());
    set_render_target(target);
    g.viewport = {0, 0, static_cast<float>(cx), static_cast<float>(cy), 0, 1};
    video().context->RSSetViewports(1, &g.viewport);
    return true;
}

// Undoes begin_target. The caller supplies the target to go back to, as the targets themselves are
// not stacked; null unbinds.
void end_target(gs_texture* previous) {
    Graphics& g = graphics();
    set_render_target(previous);
    if (!g.matrices.empty()) g.matrices.pop_back();
    if (g.matrices.empty()) g.matrices.push_back(identity());
    if (!g.projections.empty()) {
        g.projection = g.projections.back();
        g.projections.pop_back();
    }
    if (!g.viewports.empty()) {
        g.viewport = g.viewports.back();
        g.viewports.pop_back();
        video().context->RSSetViewports(1, &g.viewport);
    }
}

gs_texture* current_target() { return graphics().target; }

// OBS's default effect, as the stand-in writes it: technique Draw samples
// "image" with a linear, clamped sampler.
constexpr char kDefaultEffect[] = R"(
uniform float4x4 ViewProj;
uniform texture2d image;

sampler_state def_sampler {
    Filter   = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VertInOut {
    float4 pos : POSITION;
    float2 uv  : TEXCOORD0;
};

VertInOut VSDefault(VertInOut vert_in)
{
    VertInOut vert_out;
    vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
    vert_out.uv  = vert_in.uv;
    return vert_out;
}

float4 PSDrawBare(VertInOut vert_in) : TARGET
{
    return image.Sample(def_sampler, vert_in.uv);
}

technique Draw
{
    pass
    {
        vertex_shader = VSDefault(vert_in);
        pixel_shader  = PSDrawBare(vert_in);
    }
}
)";

gs_effect_t* g_base_effect = nullptr;

// Created at first use, since it needs the device. After a failure it stays null and the next call
// tries again.
gs_effect_t* base_effect() {
    if (!g_base_effect) g_base_effect = gs_effect_create(kDefaultEffect, "default.effect", nullptr);
    return g_base_effect;
}

// Samples the texture through its sRGB view, so the shader works on linear values; whether they
// are encoded again on writing depends on the framebuffer sRGB setting the caller chose. If the
// effect is missing, nothing is drawn, as each call here accepts null.
void draw_texture(gs_texture* texture, uint32_t w, uint32_t h) {
    gs_effect_t* e = base_effect();
    gs_effect_set_texture_srgb(gs_effect_get_param_by_name(e, "image"), texture);
    while (gs_effect_loop(e, "Draw")) gs_draw_sprite(texture, 0, w, h);
}

// Lets go of the device objects held by statics, which would otherwise keep the device alive until
// process exit. They are made again on demand; the rasterizer and depth states must go together
// with the sprite buffer, because gs_draw_sprite creates all three when that buffer is null.
void release_graphics() {
    delete g_base_effect;
    g_base_effect = nullptr;
    Graphics& g = graphics();
    g.sprite.Reset();
    g.rasterizer.Reset();
    g.noDepth.Reset();
    g.blendStates.clear();
}

}  // namespace standin

using namespace standin;

extern "C" {

void* gs_get_device_obj(void) { return video().device.Get(); }
gs_effect_t* obs_get_base_effect(enum obs_base_effect effect) {
    return effect == OBS_EFFECT_DEFAULT ? base_effect() : nullptr;
}
// Returns the bare D3D11 pointer without adding a reference, so it is valid only as long as the
// gs_texture.
void* gs_texture_get_obj(gs_texture_t* tex) { return tex ? tex->texture.Get() : nullptr; }
uint32_t gs_texture_get_width(const gs_texture_t* tex) { return tex ? tex->width : 0; }
uint32_t gs_texture_get_height(const gs_texture_t* tex) { return tex ? tex->height : 0; }
enum gs_color_format gs_texture_get_color_format(const gs_texture_t* tex) { return tex ? tex->format : GS_UNKNOWN; }
bool gs_nv12_available(void) { return true; }

// --- matrices, blending, framebuffer ---------------------------------------

void gs_matrix_push(void) { graphics().matrices.push_back(graphics().matrices.back()); }
void gs_matrix_pop(void) {
    Graphics& g = graphics();
    if (g.matrices.size() > 1) g.matrices.pop_back();
}
void gs_matrix_identity(void) { graphics().matrices.back() = identity(); }
void gs_matrix_translate3f(float x, float y, float z) {
    Matrix t = identity();
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    // The new transform goes on the left, so with row vectors it acts before those already there.
    // Translating by 10 and then scaling by 2 takes x = 1 to 2 and then to 12, not to 22.
    graphics().matrices.back() = multiply(t, graphics().matrices.back());
}
void gs_matrix_scale3f(float x, float y, float z) {
    Matrix s = identity();
    s.m[0][0] = x;
    s.m[1][1] = y;
    s.m[2][2] = z;
    graphics().matrices.back() = multiply(s, graphics().matrices.back());
}

void gs_projection_push(void) { graphics().projections.push_back(graphics().projection); }
void gs_projection_pop(void) {
    Graphics& g = graphics();
    if (g.projections.empty()) return;
    g.projection = g.projections.back();
    g.projections.pop_back();
}

// Maps the given box to clip space. With left 0, right 1920, top 0 and bottom 1080, x runs from -1
// to 1 and y from 1 at the top to -1 at the bottom, so y grows downwards as in the sprites. Depth
// runs from 0 at znear to 1 at zfar. Each pair must differ, since their differences are divisors.
void gs_ortho(float left, float right, float top, float bottom, float znear, float zfar) {
    Matrix p{};
    p.m[0][0] = 2 / (right - left);
    p.m[1][1] = 2 / (top - bottom);
    p.m[2][2] = 1 / (zfar - znear);
    p.m[3][0] = -(right + left) / (right - left);
    p.m[3][1] = -(top + bottom) / (top - bottom);
    p.m[3][2] = -znear / (zfar - znear);
    p.m[3][3] = 1;
    graphics().projection = p;
}

void gs_blend_state_push(void) { graphics().blends.push_back(graphics().blend); }
void gs_blend_state_pop(void) {
    Graphics& g = graphics();
    if (g.blends.empty()) return;
    g.blend = g.blends.back();
    g.blends.pop_back();
}
// Blend changes are only noted here; gs_draw_sprite looks up the matching state object at the next
// draw.
void gs_enable_blending(bool enable) { graphics().blend.enabled = enable; }
void gs_blend_function(enum gs_blend_type src, enum gs_blend_type dest) {
    graphics().blend.src = src;
    graphics().blend.dst = dest;
}

void gs_enable_framebuffer_srgb(bool enable) {
    graphics().framebufferSrgb = enable;
    // Binds the current target again so the other view takes effect at once for the draws that
    // follow.
    set_render_target(graphics().target);
}
bool gs_framebuffer_srgb_enabled(void) { return graphics().framebufferSrgb; }

void gs_clear(uint32_t clear_flags, const struct vec4* color, float, uint8_t) {
    Graphics& g = graphics();
    if (!(clear_flags & GS_CLEAR_COLOR) || !g.target || !color) return;
    const float c[4] = {color->x, color->y, color->z, color->w};
    // Picks the view by the same rule as set_render_target, so a clear colour is encoded the same
    // way as drawn pixels. The clear covers the whole texture, whatever the viewport.
    ID3D11RenderTargetView* rtv = (g.framebufferSrgb && g.target->rtvSrgb ? g.target->rtvSrgb : g.target->rtv).Get();
    video().context->ClearRenderTargetView(rtv, c);
}

// --- texture renders -------------------------------------------------------

gs_texrender_t* gs_texrender_create(enum gs_color_format format, enum gs_zstencil_format) {
    auto* t = new gs_texture_render();
    t->format = format;
    return t;
}

void gs_texrender_destroy(gs_texrender_t* texrender) { delete texrender; }
void gs_texrender_reset(gs_texrender_t* texrender) {
    if (texrender) texrender->rendered = false;
}

bool gs_texrender_begin(gs_texrender_t* t, uint32_t cx, uint32_t cy) {
    if (!t || t->rendered || !cx || !cy) return false;
    // A change of size replaces the texture and frees the old one, so pointers from
    // gs_texrender_get_texture must not be kept across it. With an equal size the old content is
    // still there until the caller clears it.
    if (!t->target || t->target->width != cx || t->target->height != cy)
        t->target = make_texture(t->format, cx, cy, true, nullptr);
    if (!t->target) return false;
    t->previous = current_target();
    return begin_target(t->target.get(), cx, cy);
}

// Call it only after a begin that returned true: it pops the stacks that begin pushed.
void gs_texrender_end(gs_texrender_t* t) {
    if (!t) return;
    end_target(t->previous);
    t->rendered = true;
}

gs_texture_t* gs_texrender_get_texture(const gs_texrender_t* t) { return t ? t->target.get() : nullptr; }

// --- effects ---------------------------------------------------------------

gs_effect_t* gs_effect_create(const char* effect_string, const char* filename, char** error_string) {
    if (error_string) *error_string = nullptr;
    if (!effect_string) return nullptr;
    auto e = std::make_unique<gs_effect>();
    std::string error;
    if (translate(*e, effect_string, error)) {
        // Compiled now, as libobs parses and compiles at creation.
        for (const auto& [name, technique] : e->techniques) {
            // These stages only prove that each technique compiles and are then dropped; the ones
            // used for drawing are built by load_technique.
            gs_effect::Stage vs, ps;
            if (!compile_stage(*e, technique.vertex, "vs_4_0", vs, error) ||
                !compile_stage(*e, technique.pixel, "ps_4_0", ps, error))
                break;
        }
    }
    if (!error.empty()) {
        blog(LOG_ERROR, "[standin] effect '%s': %s", filename ? filename : "", error.c_str());
        // The message is allocated with bmalloc and passes to the caller, who frees it with bfree.
        if (error_string) {
            *error_string = static_cast<char*>(bmalloc(error.size() + 1));
            std::memcpy(*error_string, error.c_str(), error.size() + 1);
        }
        return nullptr;
    }
    return e.release();
}

void gs_effect_destroy(gs_effect_t* effect) { delete effect; }

gs_eparam_t* gs_effect_get_param_by_name(const gs_effect_t* effect, const char* name) {
    return effect && name ? param(*const_cast<gs_effect*>(effect), name) : nullptr;
}

void gs_effect_set_float(gs_eparam_t* p, float val) {
    if (!p) return;
    p->value.resize(sizeof(val));
    std::memcpy(p->value.data(), &val, sizeof(val));
}

void gs_effect_set_texture(gs_eparam_t* p, gs_texture_t* val) {
    if (!p) return;
    p->texture = val;
    p->srgb = false;
}

void gs_effect_set_texture_srgb(gs_eparam_t* p, gs_texture_t* val) {
    if (!p) return;
    p->texture = val;
    p->srgb = true;
}

bool gs_effect_loop(gs_effect_t* effect, const char* name) {
    Graphics& g = graphics();
    if (!effect || !name) return false;
    // The second call of a round ends it, whatever name is given. The caller must therefore keep
    // calling until false; leaving the loop early would make the next round's first call return
    // false and draw nothing.
    if (effect->looping) {
        effect->looping = false;
        g.effect = nullptr;
        return false;
    }
    if (!load_technique(*effect, name)) return false;
    effect->looping = true;
    g.effect = effect;
    return true;
}

// Draws one rectangle from the origin, placed by the matrix stack. The texture argument supplies
// only the size, where width or height is 0; the picture comes from the effect's texture
// parameters. Outside an effect loop or without a target it does nothing.
void gs_draw_sprite(gs_texture_t* tex, uint32_t flip, uint32_t width, uint32_t height) {
    Graphics& g = graphics();
    gs_effect* e = g.effect;
    if (!e || !g.target) return;
    ID3D11Device* device = video().device.Get();
    ID3D11DeviceContext* ctx = video().context.Get();
    const float w = static_cast<float>(width ? width : gs_texture_get_width(tex));
    const float h = static_cast<float>(height ? height : gs_texture_get_height(tex));
    const float u0 = (flip & GS_FLIP_U) ? 1.f : 0.f, v0 = (flip & GS_FLIP_V) ? 1.f : 0.f;
    // Corners in strip order: top left, top right, bottom left, bottom right. A flip swaps the
    // coordinates: with GS_FLIP_U, u0 is 1, so the left edge samples u = 1 and the right edge u =
    // 0.
    const SpriteVertex quad[4] = {
        {0, 0, 0, 1, u0, v0}, {w, 0, 0, 1, 1 - u0, v0}, {0, h, 0, 1, u0, 1 - v0}, {w, h, 0, 1, 1 - u0, 1 - v0}};
    if (!g.sprite) {
        const CD3D11_BUFFER_DESC bd(sizeof(quad), D3D11_BIND_VERTEX_BUFFER, D3D11_USAGE_DEFAULT);
        device->CreateBuffer(&bd, nullptr, &g.sprite);
        D3D11_RASTERIZER_DESC rd{};
        rd.FillMode = D3D11_FILL_SOLID;
        // No culling, because a mirrored scale or projection reverses the winding and the sprite
        // would vanish.
        rd.CullMode = D3D11_CULL_NONE;
        rd.DepthClipEnable = TRUE;
        device->CreateRasterizerState(&rd, &g.rasterizer);
        D3D11_DEPTH_STENCIL_DESC dd{};
        dd.DepthEnable = FALSE;
        device->CreateDepthStencilState(&dd, &g.noDepth);
    }
    ctx->UpdateSubresource(g.sprite.Get(), 0, nullptr, quad, 0, 0);
    const UINT stride = sizeof(SpriteVertex), offset = 0;
    ID3D11Buffer* vb = g.sprite.Get();
    ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    ctx->IASetInputLayout(e->layout.Get());
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ctx->VSSetShader(e->vs.Get(), nullptr, 0);
    ctx->PSSetShader(e->ps.Get(), nullptr, 0);
    bind_stage(*e, e->vertexStage, false);
    bind_stage(*e, e->pixelStage, true);
    ctx->RSSetState(g.rasterizer.Get());
    ctx->RSSetViewports(1, &g.viewport);
    ctx->OMSetDepthStencilState(g.noDepth.Get(), 0);
    const float factor[4] = {1, 1, 1, 1};
    ctx->OMSetBlendState(blend_state(g.blend), factor, 0xFFFFFFFF);
    ctx->Draw(4, 0);
    // Unbinds the first eight pixel shader inputs, so a texture just sampled is not still bound as
    // input when it next becomes a render target.
    ID3D11ShaderResourceView* none[8] = {};
    ctx->PSSetShaderResources(0, 8, none);
}

}  // extern "C"
