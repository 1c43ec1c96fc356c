#pragma once
// render_rgb32_frame: once per frame OBS renders, while the output runs in
// RGB32 and a camera has a live receiver or the Media Foundation camera is
// active, OBS's frame is drawn into a BGRA render target at the output size
// and handed to both. Also settles
// the NV12 path's timestamp base from OBS's frame time. Owner of the render
// target. OBS's graphics thread only (and destroy inside the graphics
// context).
#include "obs-plugin/render/frame_pass.h"

class Rgb32Renderer {
public:
    explicit Rgb32Renderer(RenderContext context) : c_(context) {}
    Rgb32Renderer(const Rgb32Renderer&) = delete;
    Rgb32Renderer& operator=(const Rgb32Renderer&) = delete;

    void render();
    // The render target destroyed and the last frame forgotten.
    void destroy();

private:
    RenderContext c_;
    gs_texrender_t* target_ = nullptr;
    PublishedFrame last_;
    bool warned_ = false;  // about a main texture beyond 8 bits, this session
};
