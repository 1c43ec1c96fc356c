/*
 * Runs the shared frame steps for RGB32 with a single target, and remembers a frame only once it
 * is fully published.
 */
#include "obs-plugin/render/rgb32_renderer.h"

#include "obs-plugin/core/nv12_timing.h"

void Rgb32Renderer::render() {
    PluginFlags& f = c_.flags;
    const uint64_t t = obs_get_video_frame_time();
    // Comes before frame_step, which answers Off while another transport, such as NV12, is
    // selected.
    if (f.basePending && t != 0 && f.timestampBase.load() == 0) settle_timestamp_base(f, t);
    LockedSpec spec;
    switch (frame_step(c_, Transport::RGB32, last_, t, spec)) {
        case FrameStep::Off: warned_ = false; [[fallthrough]];
        case FrameStep::Idle: destroy(); return;
        case FrameStep::Skip: return;
        case FrameStep::Render: break;
    }
    if (!target_) target_ = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
    if (!target_ || !draw_obs_frame(target_, spec.width, spec.height, c_.view, warned_)) return;
    bool published_any = false;
    const uint32_t mask = publish_target(target_, c_, t, published_any);
    // A frame that some destination missed is not remembered, so another call with the same time
    // renders it again.
    if (mask != 0 && published_any) last_ = {t, spec.width, spec.height};
}

void Rgb32Renderer::destroy() {
    if (target_) gs_texrender_destroy(target_);
    target_ = nullptr;
    last_ = {};
}
