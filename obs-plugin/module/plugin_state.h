#pragma once
// The module-wide state: one object for the module's life in OBS. Its
// destructor runs when the DLL leaves the process; after an orderly unload
// nothing is left for it, and at a process exit without unload it only
// closes kernel handles (TargetChannels' destructor).
#include "channel/win32/win_handle.h"
#include "obs-plugin/core/plugin_flags.h"
#include "obs-plugin/native_mf/publisher.h"
#include "obs-plugin/nv12/nv12_encoder.h"
#include "obs-plugin/nv12/nv12_path.h"
#include "obs-plugin/render/rgb32_renderer.h"
#include "obs-plugin/render/yuy2_renderer.h"
#include "obs-plugin/session/output_session.h"
#include "obs-plugin/session/warning_window.h"
#include "obs-plugin/targets/target_channels.h"
#include "obs-plugin/ui/output_hotkeys.h"

struct obs_module;

struct PluginState {
    PluginState();

    obs_module* module = nullptr;
    PluginSettings settings;  // user-interface thread; shared parts mirrored in flags
    PluginFlags flags;
    TargetChannels targets;
    qz_rivu::native_mf::Publisher mediaFoundation;    // the Media Foundation camera, camera 1
    Nv12EncoderContext nv12Encoders{flags, targets};  // the NV12 encoder type's data
    OutputView view;
    Nv12Path nv12{flags, targets, view};
    Rgb32Renderer rgb32{{flags, targets, view, &mediaFoundation}};
    Yuy2Renderer yuy2{{flags, targets, view}};
    OutputSession session;
    WarningWindows warnings;
    OutputHotkeys hotkeys;
    qz::UniqueHandle workerStop;  // manual reset, set at unload
    qz::UniqueHandle worker;      // the NV12 worker thread
    bool rgb32CallbackRegistered = false;
    bool yuy2CallbackRegistered = false;
};

PluginState& plugin();

// set_output_active with the settings' selection (user-interface thread).
void set_output_active(bool on);

// Locale text of `key`, or the key itself.
std::string plugin_text(const char* key);
