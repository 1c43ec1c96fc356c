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

// What every encoder of the type publishes into and reads: registered as
// the type's data, handed to each encoder OBS creates. It must outlive
// every encoder OBS makes.
struct Nv12EncoderContext {
    PluginFlags& flags;
    TargetChannels& targets;
};

// The encoder type as registered: its callbacks and type data (for the
// benchmark).
obs_encoder_info nv12_encoder_type(Nv12EncoderContext& context);

// Registers both types with OBS.
void register_nv12_types(Nv12EncoderContext& context);
