#pragma once
// The steps the RGB32 and YUY2 render callbacks share, on OBS's graphics
// thread inside its graphics context: drawing OBS's frame (the main
// texture scaled to the output size, or the selected view) into a BGRA
// render target, and handing a render target's texture to the fan-out.
#include "obs-plugin/core/plugin_flags.h"
#include "obs-plugin/native_mf/publisher.h"
#include "obs-plugin/obs_api/obs_api.h"
#include "obs-plugin/view/output_view.h"
#include "obs-plugin/targets/target_channels.h"

// What the callbacks share: the module-wide flags, the cameras, the view;
// for RGB32 also the Media Foundation camera, which takes camera 1's frames
// while its session is active.
struct RenderContext {
    PluginFlags& flags;
    TargetChannels& targets;
    OutputView& view;
    qz_rivu::native_mf::Publisher* mediaFoundation = nullptr;
};

// The last frame a callback published, so that an OBS frame is published
// at most once.
struct PublishedFrame {
    uint64_t time = 0;
    uint32_t width = 0, height = 0;
    bool same(uint64_t t, uint32_t w, uint32_t h) const noexcept {
        return t != 0 && t == time && w == width && h == height;
    }
};

// Steps 1 to 4 of both callbacks, for the callback of `transport`: Off
// (the output does not run in it) and Idle (no camera has a live receiver
// and the Media Foundation camera is not active: the cameras' textures have
// gone, "all-receivers-idle") mean the callback lets its resources go;
// Skip, the frame is the one published last.
enum class FrameStep { Off, Idle, Skip, Render };
FrameStep frame_step(RenderContext& c, Transport transport, const PublishedFrame& last, uint64_t t, LockedSpec& spec);

// Steps 5 to 8 of the RGB32 callback: `target` reset and rendered at
// w x h with OBS's frame, in sRGB, blending off. False when there is
// nothing to draw (no main texture and no view) or the target cannot be
// rendered. A main texture in more than 8 bits a channel (OBS renders HDR
// in half floats) is clipped to 8 bits: said once, through `warned`.
bool draw_obs_frame(gs_texrender_t* target, uint32_t w, uint32_t h, OutputView& view, bool& warned);

// Step 9: the target's texture on OBS's device, published with timestamp
// t, to the Media Foundation camera first, then the cameras; the cameras
// served (bit 0 also when the Media Foundation camera took it), and
// whether every destination tried took it.
uint32_t publish_target(gs_texrender_t* target, RenderContext& c, uint64_t t, bool& published_any);
