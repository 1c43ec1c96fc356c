/*
 * Draws OBS's frame at full size, then packs it with a shader into a second target of half the
 * width, whose texture is published. Both passes run within one render call, the second reading
 * what the first has just drawn. A step that fails ends the call before last_ is set, so the frame
 * does not count as published.
 */
#include "obs-plugin/render/yuy2_renderer.h"

#include "obs-plugin/core/log_throttle.h"
#include "obs-plugin/obs_api/obs_log.h"
#include "obs-plugin/render/yuy2_pack_effect.h"

void Yuy2Renderer::render() {
    const uint64_t t = obs_get_video_frame_time();
    LockedSpec spec;
    switch (frame_step(c_, Transport::YUY2, last_, t, spec)) {
        // Off re-arms the 8-bit warning for the next session; Idle leaves it, so receivers that
        // come and go do not repeat it.
        case FrameStep::Off: warned_ = false; [[fallthrough]];
        case FrameStep::Idle: destroy(); return;
        case FrameStep::Skip: return;
        case FrameStep::Render: break;
    }
    if (!make_resources() || !draw_obs_frame(full_, spec.width, spec.height, c_.view, warned_)) return;

    // One RGBA8 texel carries two pixels: a width of 1920 gives 960 texels, or 3840 bytes a row,
    // as YUY2 has.
    const uint32_t half = spec.width / 2;
    gs_texrender_reset(packed_);
    if (!gs_texrender_begin(packed_, half, spec.height)) return;
    const vec4 clear{};
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, static_cast<float>(half), 0.0f, static_cast<float>(spec.height), -100.0f, 100.0f);
    const bool srgb = gs_framebuffer_srgb_enabled();
    // The shader writes finished Y, U and V values; sRGB encoding on write would alter them.
    gs_enable_framebuffer_srgb(false);
    gs_blend_state_push();
    gs_enable_blending(false);
    gs_effect_set_texture(gs_effect_get_param_by_name(pack_, "image"), gs_texrender_get_texture(full_));
    gs_effect_set_float(gs_effect_get_param_by_name(pack_, "source_width"), static_cast<float>(spec.width));
    while (gs_effect_loop(pack_, "Draw")) gs_draw_sprite(nullptr, 0, half, spec.height);
    gs_blend_state_pop();
    gs_enable_framebuffer_srgb(srgb);
    gs_texrender_end(packed_);

    bool published_any = false;
    const uint32_t mask = publish_target(packed_, c_, t, published_any);
    if (mask != 0 && published_any) last_ = {t, spec.width, spec.height};
}

bool Yuy2Renderer::make_resources() {
    if (full_ && packed_ && pack_) return true;
    destroy();
    full_ = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
    packed_ = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    char* error = nullptr;
    pack_ = gs_effect_create(kYuy2PackEffect, kYuy2PackEffectName, &error);
    if (error) {
        // Tried again every frame; said the first time in a row and every 600th.
        if (log_due(++failures_)) LOG_YUY2(LOG_ERROR, "Pack effect: %s", error);
        bfree(error);
    }
    if (full_ && packed_ && pack_) {
        failures_ = 0;
        return true;
    }
    destroy();
    return false;
}

// Accepts a partly made set, because make_resources calls it after a failure. Clearing last_ makes
// the next frame count as new.
void Yuy2Renderer::destroy() {
    if (full_) gs_texrender_destroy(full_);
    if (packed_) gs_texrender_destroy(packed_);
    if (pack_) gs_effect_destroy(pack_);
    full_ = packed_ = nullptr;
    pack_ = nullptr;
    last_ = {};
}
