#pragma once
// The plug-in's lines in OBS's log, one function per part, each putting the
// part's tag in front. printf-style: the format is checked as blog's own.
#include "obs-plugin/obs_api/obs_api.h"

// The module: loading, unloading, guarded entries.
#define LOG_MODULE(level, format, ...) blog(level, "[DEriv Urevor] " format __VA_OPT__(, ) __VA_ARGS__)
// The output session and its controls.
#define LOG_CONTROL(level, format, ...) blog(level, "[DShow Control] " format __VA_OPT__(, ) __VA_ARGS__)
// The NV12 path and its encoder.
#define LOG_NV12(level, format, ...) blog(level, "[DShow NV12 Bridge] " format __VA_OPT__(, ) __VA_ARGS__)
// The view the output shows (a scene, a source, the preview).
#define LOG_SOURCE(level, format, ...) blog(level, "[QZ RIVU Source] " format __VA_OPT__(, ) __VA_ARGS__)
// The RGB32 and YUY2 render callbacks.
#define LOG_YUY2(level, format, ...) blog(level, "[DShow YUY2 Bridge] " format __VA_OPT__(, ) __VA_ARGS__)
// The fan-out's events.
#define LOG_FANOUT(level, format, ...) blog(level, "[DShow Fanout] " format __VA_OPT__(, ) __VA_ARGS__)
// The Media Foundation camera client.
#define LOG_NATIVE_MF(level, format, ...) blog(level, "[DShow NativeMF] " format __VA_OPT__(, ) __VA_ARGS__)
