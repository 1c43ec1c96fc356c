#pragma once
// The stand-in's graphics objects, shared by its parts (test-only): a
// texture with its plain and sRGB views, and the render-target steps that
// texture renders, the main texture and view mixes use.
#include "obs-plugin/standin_obs/standin_state.h"

#include <memory>

struct gs_texture {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> srv, srvSrgb;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> rtv, rtvSrgb;
    gs_color_format format = GS_UNKNOWN;
    uint32_t width = 0, height = 0;
};

namespace standin {

// A texture of OBS's device: typeless 8-bit formats with both views;
// pixels (4 bytes each, rows packed) when given.
std::unique_ptr<gs_texture> make_texture(gs_color_format format, uint32_t width, uint32_t height, bool render_target,
                                         const void* pixels);

// Rendering into `target` at cx x cy, as gs_texrender_begin does (viewport,
// projection and matrix saved, matrix identity), and back to `previous`.
bool begin_target(gs_texture* target, uint32_t cx, uint32_t cy);
void end_target(gs_texture* previous);
gs_texture* current_target();

// libobs's base effects (OBS_EFFECT_DEFAULT is the only one), made on
// first use inside the graphics context.
gs_effect_t* base_effect();
// Draws `texture` as a sprite of w x h with the default effect, sampled as
// sRGB (how OBS draws sources).
void draw_texture(gs_texture* texture, uint32_t w, uint32_t h);

void release_graphics();

}  // namespace standin
