#pragma once
// render_yuy2_frame: once per frame OBS renders, while the output runs in
// YUY2 and a camera has a live receiver, OBS's frame is drawn into a BGRA
// render target at the output size, packed by the YUY2 pack effect into an
// RGBA8 target half as wide, and handed to the fan-out. Owner of both
// targets and the effect, which exist together or not at all. OBS's
// graphics thread only (and destroy inside the graphics context).
#include "obs-plugin/render/frame_pass.h"

class Yuy2Renderer {
public:
    explicit Yuy2Renderer(RenderContext context) : c_(context) {}
    Yuy2Renderer(const Yuy2Renderer&) = delete;
    Yuy2Renderer& operator=(const Yuy2Renderer&) = delete;

    void render();
    void destroy();

private:
    bool make_resources();

    RenderContext c_;
    gs_texrender_t* full_ = nullptr;
    gs_texrender_t* packed_ = nullptr;
    gs_effect_t* pack_ = nullptr;
    PublishedFrame last_;
    bool warned_ = false;
    uint64_t failures_ = 0;  // resources not made, in a row
};
