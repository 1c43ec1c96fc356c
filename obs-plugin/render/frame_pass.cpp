/*
 * Decides for each OBS frame whether a render callback has work, draws the frame into a render
 * target, and passes the target's texture on. A callback runs the three functions in that order:
 * frame_step fills in the locked size that the drawing needs, draw_obs_frame renders the target,
 * and publish_target takes the texture out of it. The last published frame and the warning flag
 * belong to the caller; no state is kept here between frames.
 */
#include "obs-plugin/render/frame_pass.h"

#include "obs-plugin/obs_api/obs_log.h"

#include <wrl/client.h>

namespace {

const char* color_format_name(gs_color_format f) {
    switch (f) {
        case GS_RGBA16F: return "RGBA16F";
        case GS_RGBA32F: return "RGBA32F";
        case GS_R10G10B10A2: return "R10G10B10A2";
        case GS_RGBA16: return "RGBA16";
        default: return "not 8-bit RGBA";
    }
}

}  // namespace

FrameStep frame_step(RenderContext& c, Transport transport, const PublishedFrame& last, uint64_t t, LockedSpec& spec) {
    if (!c.flags.active || c.flags.transport != transport) return FrameStep::Off;
    const bool media_foundation = c.mediaFoundation && c.mediaFoundation->active();
    if (c.targets.live_receiver_mask() == 0 && !media_foundation) {
        c.targets.stop_textures("all-receivers-idle");
        return FrameStep::Idle;
    }
    spec = c.flags.lockedSpec.load();
    // A size change makes the same time due again: 1920x1080 published at t, then 1280x720 at t,
    // gives Render. A time of 0 counts as new.
    return last.same(t, spec.width, spec.height) ? FrameStep::Skip : FrameStep::Render;
}

bool draw_obs_frame(gs_texrender_t* target, uint32_t w, uint32_t h, OutputView& view, bool& warned) {
    gs_texture_t* main = obs_get_main_texture();
    const bool program = view.is_program();
    if (!main && program) return false;
    if (program && !warned) {
        const gs_color_format f = gs_texture_get_color_format(main);
        if (f != GS_RGBA && f != GS_BGRA) {
            LOG_CONTROL(LOG_WARNING, "OBS renders in %s: the cameras get its frames clipped to 8 bits a channel (SDR)",
                        color_format_name(f));
            warned = true;
        }
    }
    // gs_texrender_begin refuses a target already rendered since its last reset, so without this
    // the second frame would fail.
    gs_texrender_reset(target);
    if (!gs_texrender_begin(target, w, h)) return false;
    const vec4 clear{};
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, static_cast<float>(w), 0.0f, static_cast<float>(h), -100.0f, 100.0f);
    // The main texture is sampled as sRGB, which yields linear values, so the target must encode
    // them again on write. The setting belongs to the whole graphics context and is put back
    // below.
    const bool srgb = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(true);
    gs_blend_state_push();
    gs_enable_blending(false);
    if (!view.render()) {
        gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
        gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), main);
        while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(main, 0, w, h);
    }
    gs_blend_state_pop();
    gs_enable_framebuffer_srgb(srgb);
    gs_texrender_end(target);
    return true;
}

uint32_t publish_target(gs_texrender_t* target, RenderContext& c, uint64_t t, bool& published_any) {
    published_any = false;
    gs_texture_t* texture = gs_texrender_get_texture(target);
    auto* native = texture ? static_cast<ID3D11Texture2D*>(gs_texture_get_obj(texture)) : nullptr;
    auto* device = static_cast<ID3D11Device*>(gs_get_device_obj());
    if (!native || !device) return 0;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(&context);
    const bool media_foundation = c.mediaFoundation && c.mediaFoundation->active();
    const bool taken = media_foundation && c.mediaFoundation->hand_over(context.Get(), native, t);
    bool cameras_took = false;
    uint32_t mask = c.targets.publish(device, context.Get(), native, t, &cameras_took);
    if (!media_foundation) {
        published_any = cameras_took;
        return mask;
    }
    // The Media Foundation camera was tried: every destination took the
    // frame when it did and the cameras had no receiver or took it too.
    published_any = taken && (cameras_took || c.targets.live_receiver_mask() == 0);
    // With cameras 0b10 served and the frame taken, the mask is 0b11. If a live camera missed the
    // frame, published_any stays false although the mask is not 0.
    return taken ? mask | 1u : mask;
}
