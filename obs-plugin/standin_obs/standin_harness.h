#pragma once
// The stand-in OBS's control surface for its host program: what OBS's own
// front end would do to libobs (start video, reset it, load a module, stop
// outputs) and what a test wants to provoke (faults in the frames it hands
// out). Exported beside the libobs and front-end functions the module
// imports; test-only, never shipped.
#include <cstdint>

struct obs_module;
struct obs_source;
struct obs_frontend_source_list;

extern "C" {

// OBS's video settings (obs_video_info): canvas ("base") and output size,
// rate, and the output's colour format, space and range as libobs's enum
// values (video_format, video_colorspace, video_range_type). Only
// VIDEO_FORMAT_NV12 gives texture encoders shared NV12 textures, as
// libobs's GPU conversion does; with any other format they get CPU frames.
struct StandinVideo {
    uint32_t baseWidth;
    uint32_t baseHeight;
    uint32_t outputWidth;
    uint32_t outputHeight;
    uint32_t fpsNumerator;
    uint32_t fpsDenominator;
    int32_t format;
    int32_t colorspace;
    int32_t range;
};

// What the stand-in does wrong next, on purpose.
enum StandinFault : int32_t {
    StandinFaultNone = 0,           // clears the lasting faults
    StandinFaultInvalidHandle = 1,  // the encoder gets the invalid handle instead of the texture
    StandinFaultOpenFailure = 2,    // the encoder gets a handle that names no texture
    StandinFaultLateRelease = 3,    // someone keeps the texture 300 ms past its hand-over
    StandinFaultLogThrows = 4,      // the next "[DShow Fanout]" line throws std::bad_alloc out of blog
    StandinFaultOutputStart = 5,    // lasting: outputs refuse to start until StandinFaultNone
};

// obs.dll
__declspec(dllexport) bool qz_standin_startup(const StandinVideo* video);
// obs_reset_video: refused (-4, OBS_VIDEO_CURRENTLY_ACTIVE) while an
// output is active, as libobs refuses; 0 when the new settings hold.
__declspec(dllexport) int32_t qz_standin_video_reset(const StandinVideo* video);
__declspec(dllexport) obs_module* qz_standin_module(const char* name, const char* data_dir, const char* config_dir);
__declspec(dllexport) void qz_standin_video_start();
// Rendering ends (obs_shutdown's first step, before any module is freed).
__declspec(dllexport) void qz_standin_video_stop();
__declspec(dllexport) void qz_standin_fault(int32_t fault);
__declspec(dllexport) void qz_standin_stop_outputs();  // as libobs does after an encoder error
__declspec(dllexport) void qz_standin_shutdown();
// One line of counters: frames rendered, encoder calls, failures.
__declspec(dllexport) void qz_standin_log_summary();
// The user-interface thread's turn: runs the tasks queued for it
// (obs_queue_task with OBS_TASK_UI).
__declspec(dllexport) void qz_standin_run_ui_tasks();
// The scene collection: the program or preview scene (a new reference),
// choosing one by name, removing a source or scene as the user deletes it.
__declspec(dllexport) obs_source* qz_standin_scene(bool preview);
__declspec(dllexport) bool qz_standin_set_scene(const char* name, bool preview);
__declspec(dllexport) bool qz_standin_remove_source(const char* name);
// The collection's scenes, each with a reference (the front end's scene
// list).
__declspec(dllexport) void qz_standin_scene_list(obs_frontend_source_list* list);
// The user presses and releases the hotkey registered as `name`: its
// callback runs on the hotkey thread. False when no hotkey has the name.
__declspec(dllexport) bool qz_standin_hotkey(const char* name);
// The program's frames carry their frame number (1 for the first) in the
// test pattern's RGB stamp: 32 blocks of 2 x 2 pixels along the top left of
// the main texture, white for a set bit (readable when the output size is
// the canvas size).
__declspec(dllexport) void qz_standin_stamp_program(bool on);

// obs-frontend-api.dll
__declspec(dllexport) void qz_standin_frontend_event(int32_t event);
__declspec(dllexport) bool qz_standin_frontend_click(int32_t index);  // 1-based Tools-menu entry
__declspec(dllexport) void qz_standin_frontend_set_main_window(void* window);
// Studio mode on or off, as the user switches it (fires its event).
__declspec(dllexport) void qz_standin_frontend_studio_mode(bool on);
// The dialog a module shows over the main window, by control id: a click
// on a button or check box, an item chosen in a combo box (false for a
// control that is missing, hidden or disabled); every control described in
// the log; the dialog saved as a PNG (a UTF-8 path); every open dialog
// cancelled.
__declspec(dllexport) bool qz_standin_frontend_press(int32_t id);
__declspec(dllexport) bool qz_standin_frontend_select(int32_t id, int32_t index);
__declspec(dllexport) bool qz_standin_frontend_describe();
__declspec(dllexport) bool qz_standin_frontend_screenshot(const char* path);
__declspec(dllexport) void qz_standin_frontend_close_dialogs();

}  // extern "C"
