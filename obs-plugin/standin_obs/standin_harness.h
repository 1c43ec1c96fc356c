#pragma once
// The stand-in OBS's control surface for its host program: what OBS's own
// front end would do to libobs (start video, load a module, stop outputs)
// and what a test wants to provoke (faults in the frames it hands out).
// Exported beside the libobs and front-end functions the module imports;
// test-only, never shipped.
#include <cstdint>

struct obs_module;

extern "C" {

struct StandinVideo {
    uint32_t width;
    uint32_t height;
    uint32_t fpsNumerator;
    uint32_t fpsDenominator;
    bool nv12Textures;  // false: frames reach texture encoders as CPU frames
};

// Frames the texture encoder is handed next.
enum StandinFault : int32_t {
    StandinFaultInvalidHandle = 1,  // the invalid handle instead of the texture
    StandinFaultOpenFailure = 2,    // a handle that names no texture
    StandinFaultLateRelease = 3,    // someone keeps the texture 300 ms past its hand-over
};

// obs.dll
__declspec(dllexport) bool qz_standin_startup(const StandinVideo* video);
__declspec(dllexport) obs_module* qz_standin_module(const char* name, const char* data_dir, const char* config_dir);
__declspec(dllexport) void qz_standin_video_start();
__declspec(dllexport) void qz_standin_video_stop();
__declspec(dllexport) void qz_standin_fault(int32_t fault);
__declspec(dllexport) void qz_standin_stop_outputs();  // as libobs does after an encoder error
__declspec(dllexport) void qz_standin_shutdown();
// One line of counters: frames rendered, encoder calls, failures.
__declspec(dllexport) void qz_standin_log_summary();

// obs-frontend-api.dll
__declspec(dllexport) void qz_standin_frontend_event(int32_t event);
__declspec(dllexport) bool qz_standin_frontend_click(int32_t index);  // 1-based Tools-menu entry
__declspec(dllexport) void qz_standin_frontend_set_main_window(void* window);

}  // extern "C"
