#pragma once
// OBS's NV12 frames for the cameras: a texture encoder type
// ("qzlab_nv12_texture_publisher") that OBS calls once per frame with a
// shared NV12 texture, and an internal encoded output type
// ("qzlab_nv12_internal_output") that drives it. The encoder opens OBS's
// textures on a device of their adapter (kept per handle, OBS cycles a
// few) and hands each frame to the fan-out. Runs on OBS's GPU encoder
// thread; produces no packets.
#include "obs-plugin/core/plugin_flags.h"
#include "obs-plugin/targets/target_channels.h"

inline constexpr char kNv12EncoderId[] = "qzlab_nv12_texture_publisher";
inline constexpr char kNv12OutputId[] = "qzlab_nv12_internal_output";

// How long the encoder waits for OBS to hand a texture over by its key.
inline constexpr uint32_t kEncoderAcquireBoundMs = 100;

struct obs_encoder_info;

// The encoder type as registered: its callbacks (for the benchmark).
obs_encoder_info nv12_encoder_type();

// Registers both types with OBS; the callbacks publish into `targets` and
// read `flags`, which must outlive every encoder OBS makes.
void register_nv12_types(PluginFlags& flags, TargetChannels& targets);
