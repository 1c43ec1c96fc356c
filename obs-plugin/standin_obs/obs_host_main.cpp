// qz-obs-host: runs the plug-in module in the stand-in OBS, as OBS Studio
// would: loads it from the obs-plugins\64bit folder beside this program's
// bin\64bit, fires the front-end events, renders frames at the given size
// and rate, feeds its texture encoder, then exits and unloads it.
// Test-only, never installed.
//
//   qz-obs-host.exe [--settings FILE [--settings-backup FILE]] [--seconds N] [--stamp] [VIDEO]...
//                   [--at SECONDS ACTION]... [--stdin-actions] [--locale NAME]
// VIDEO, OBS's video settings: --size WxH (output), --base WxH (canvas;
// the output size when not given), --fps N, --format nv12|i420|i444|bgra|p010,
// --colorspace 709|601|srgb|2100pq|2100hlg, --range partial|full (default
// 1280x720 at 30, NV12, 709, partial). --stamp: the program's frames carry
// their frame number (qz_standin_stamp_program).
// The module's locale is NAME (default en-US). The settings FILE becomes the module's settings.json, the backup FILE its
// settings.json.bak (removed when not given). ACTION, at SECONDS after OBS
// "finished loading": tools:N (click the N-th Tools-menu entry),
// stop-output (OBS stops the output itself), video:NAME=VALUE[,NAME=VALUE]
// (OBS's video reset with the VIDEO options named without "--"; refused
// while an output is active), fault:invalid-handle, fault:open-failure,
// fault:late-release (the next encoder frame), fault:log-throws (the next
// fan-out log line), fault:output-start (outputs refuse to start),
// fault:none (ends the lasting faults), scene:NAME (the program scene),
// preview:NAME (the preview scene), studio:on|off, remove:NAME (the user
// deletes a source or scene), collection-change (OBS's scene collection is
// about to change), press:ID (a click on the open dialog's control ID),
// select:ID=N (item N of its combo box ID), describe (every control of the
// open dialog logged), screenshot:FILE (the open dialog as a PNG),
// hotkey:NAME (the hotkey pressed and released on the hotkey thread). With
// --stdin-actions, each line of standard input is an ACTION run at once,
// or "quit" (the end, before --seconds).
// Actions also run while a dialog's own loop runs; at the end open dialogs
// are cancelled. The scene collection is the stand-in's own: scenes "A"
// (colour bars) and "B" (green), source "Face" (640x480).
// Everything is logged on standard output, one line per event. At the end
// OBS's own order: the EXIT event, rendering stopped, the module's locale
// freed, the module unloaded.
#include "channel/win32/utf8.h"
#include "obs-plugin/obs_api/obs_api.h"
#include "obs-plugin/standin_obs/standin_harness.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// This one string builds the DLL name, the data folder and the configuration folder, so its
// spelling has to match the names on disk letter for letter.
constexpr wchar_t kModule[] = L"qz-vcam-obs-brige";

// `at` counts in seconds from the start of run_for. `what` is kept as typed and is first checked
// when run_action runs it.
struct Action {
    double at;
    std::wstring what;
};

std::string utf8(const std::wstring& w) { return qz::to_utf8(w); }

struct Options {
    std::wstring settings;
    std::wstring settingsBackup;
    double seconds = 5;
    bool stdinActions = false;
    std::wstring locale = L"en-US";
    bool stamp = false;
    StandinVideo video{0, 0, 1280, 720, 30, 1, VIDEO_FORMAT_NV12, VIDEO_CS_709, VIDEO_RANGE_PARTIAL};
    std::vector<Action> actions;
};

template <class T, size_t N>
bool lookup(const std::wstring& text, const std::pair<const wchar_t*, T> (&table)[N], int32_t& out) {
    for (const auto& [name, value] : table) {
        if (text == name) {
            out = static_cast<int32_t>(value);
            return true;
        }
    }
    return false;
}

constexpr std::pair<const wchar_t*, video_format> kFormats[] = {{L"nv12", VIDEO_FORMAT_NV12},
                                                                {L"i420", VIDEO_FORMAT_I420},
                                                                {L"i444", VIDEO_FORMAT_I444},
                                                                {L"bgra", VIDEO_FORMAT_BGRA},
                                                                {L"p010", VIDEO_FORMAT_P010}};
constexpr std::pair<const wchar_t*, video_colorspace> kSpaces[] = {{L"709", VIDEO_CS_709},
                                                                   {L"601", VIDEO_CS_601},
                                                                   {L"srgb", VIDEO_CS_SRGB},
                                                                   {L"2100pq", VIDEO_CS_2100_PQ},
                                                                   {L"2100hlg", VIDEO_CS_2100_HLG}};
constexpr std::pair<const wchar_t*, video_range_type> kRanges[] = {{L"partial", VIDEO_RANGE_PARTIAL},
                                                                   {L"full", VIDEO_RANGE_FULL}};

// One video setting by its option name (without "--").
bool video_option(const std::wstring& name, const std::wstring& value, StandinVideo& v) {
    if (name == L"size") return swscanf(value.c_str(), L"%ux%u", &v.outputWidth, &v.outputHeight) == 2;
    if (name == L"base") return swscanf(value.c_str(), L"%ux%u", &v.baseWidth, &v.baseHeight) == 2;
    if (name == L"fps") {
        v.fpsNumerator = static_cast<uint32_t>(wcstoul(value.c_str(), nullptr, 10));
        return v.fpsNumerator >= 1 && v.fpsNumerator <= 240;
    }
    if (name == L"format") return lookup(value, kFormats, v.format);
    if (name == L"colorspace") return lookup(value, kSpaces, v.colorspace);
    if (name == L"range") return lookup(value, kRanges, v.range);
    return false;
}

bool parse(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        auto next = [&]() -> const wchar_t* { return i + 1 < argc ? argv[++i] : nullptr; };
        const wchar_t* v = nullptr;
        if (a == L"--settings" && (v = next())) {
            o.settings = v;
        } else if (a == L"--settings-backup" && (v = next())) {
            o.settingsBackup = v;
        } else if (a == L"--locale" && (v = next())) {
            o.locale = v;
        } else if (a == L"--stdin-actions") {
            o.stdinActions = true;
        } else if (a == L"--seconds" && (v = next())) {
            o.seconds = wcstod(v, nullptr);
        } else if (a == L"--stamp") {
            o.stamp = true;
        } else if (a == L"--at" && (v = next())) {
            const double at = wcstod(v, nullptr);
            if (!(v = next())) return false;
            o.actions.push_back({at, v});
        } else if (a.rfind(L"--", 0) != 0 || !(v = next()) || !video_option(a.substr(2), v, o.video)) {
            return false;
        }
    }
    if (!o.video.baseWidth) {
        o.video.baseWidth = o.video.outputWidth;
        o.video.baseHeight = o.video.outputHeight;
    }
    std::stable_sort(o.actions.begin(), o.actions.end(), [](const Action& x, const Action& y) { return x.at < y.at; });
    return o.seconds > 0 && o.video.outputWidth > 0 && o.video.outputHeight > 0 && o.video.baseWidth > 0 &&
           o.video.baseHeight > 0;
}

// "video:size=1920x1080,range=full": OBS's video reset with those changes.
void reset_video(const std::wstring& changes, StandinVideo& current) {
    StandinVideo v = current;
    size_t at = 0;
    while (at < changes.size()) {
        const size_t end = std::min(changes.find(L',', at), changes.size());
        const std::wstring item = changes.substr(at, end - at);
        const size_t eq = item.find(L'=');
        if (eq == std::wstring::npos || !video_option(item.substr(0, eq), item.substr(eq + 1), v)) {
            blog(LOG_ERROR, "[qz-obs-host] bad video setting '%s'", utf8(item).c_str());
            return;
        }
        at = end + 1;
    }
    if (qz_standin_video_reset(&v) == OBS_VIDEO_SUCCESS) current = v;
}

// The result keeps its trailing backslash, so callers append relative parts directly.
std::wstring exe_dir() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

std::wstring full_path(const std::wstring& p) {
    wchar_t out[MAX_PATH];
    const DWORD n = GetFullPathNameW(p.c_str(), MAX_PATH, out, nullptr);
    return n ? std::wstring(out, n) : p;
}

// OBS's module configuration folder: %APPDATA%\obs-studio\plugin_config\<module>.
std::wstring config_dir() {
    PWSTR appdata = nullptr;
    std::wstring dir;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appdata)))
        dir = std::wstring(appdata) + L"\\obs-studio\\plugin_config\\" + kModule;
    // The shell's buffer is the caller's to free whether or not the call succeeded, and
    // CoTaskMemFree accepts null.
    CoTaskMemFree(appdata);
    return dir;
}

void run_action(const std::wstring& what, StandinVideo& video) {
    blog(LOG_INFO, "[qz-obs-host] action %s at frame time %llu", utf8(what).c_str(),
         static_cast<unsigned long long>(obs_get_video_frame_time()));
    if (what.rfind(L"video:", 0) == 0) {
        reset_video(what.substr(6), video);
    } else if (what.rfind(L"tools:", 0) == 0) {
        if (!qz_standin_frontend_click(static_cast<int32_t>(wcstol(what.c_str() + 6, nullptr, 10))))
            blog(LOG_ERROR, "[qz-obs-host] no such Tools-menu entry");
    } else if (what == L"stop-output") {
        qz_standin_stop_outputs();
    } else if (what == L"fault:invalid-handle") {
        qz_standin_fault(StandinFaultInvalidHandle);
    } else if (what == L"fault:open-failure") {
        qz_standin_fault(StandinFaultOpenFailure);
    } else if (what == L"fault:late-release") {
        qz_standin_fault(StandinFaultLateRelease);
    } else if (what == L"fault:log-throws") {
        qz_standin_fault(StandinFaultLogThrows);
    } else if (what == L"fault:output-start") {
        qz_standin_fault(StandinFaultOutputStart);
    } else if (what == L"fault:none") {
        qz_standin_fault(StandinFaultNone);
    } else if (what.rfind(L"scene:", 0) == 0 || what.rfind(L"preview:", 0) == 0) {
        const bool preview = what[0] == L'p';
        const std::string name = utf8(what.substr(what.find(L':') + 1));
        if (!qz_standin_set_scene(name.c_str(), preview))
            blog(LOG_ERROR, "[qz-obs-host] no scene '%s'", name.c_str());
        else
            qz_standin_frontend_event(preview ? OBS_FRONTEND_EVENT_PREVIEW_SCENE_CHANGED
                                              : OBS_FRONTEND_EVENT_SCENE_CHANGED);
    } else if (what == L"studio:on" || what == L"studio:off") {
        qz_standin_frontend_studio_mode(what == L"studio:on");
    } else if (what.rfind(L"remove:", 0) == 0) {
        if (!qz_standin_remove_source(utf8(what.substr(7)).c_str())) blog(LOG_ERROR, "[qz-obs-host] no such source");
    } else if (what == L"collection-change") {
        qz_standin_frontend_event(OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING);
    } else if (what.rfind(L"press:", 0) == 0) {
        if (!qz_standin_frontend_press(static_cast<int32_t>(wcstol(what.c_str() + 6, nullptr, 10))))
            blog(LOG_ERROR, "[qz-obs-host] press refused");
    } else if (what.rfind(L"select:", 0) == 0) {
        int id = 0, index = 0;
        if (swscanf(what.c_str() + 7, L"%d=%d", &id, &index) != 2 || !qz_standin_frontend_select(id, index))
            blog(LOG_ERROR, "[qz-obs-host] select refused");
    } else if (what == L"describe") {
        qz_standin_frontend_describe();
    } else if (what.rfind(L"screenshot:", 0) == 0) {
        qz_standin_frontend_screenshot(utf8(what.substr(11)).c_str());
    } else if (what.rfind(L"hotkey:", 0) == 0) {
        qz_standin_hotkey(utf8(what.substr(7)).c_str());
    } else {
        blog(LOG_ERROR, "[qz-obs-host] unknown action");
    }
}

// The actions' schedule, run by a timer of the user-interface thread: so
// also inside a modal dialog's loop, which an action (a Tools-menu click)
// may have entered.
struct Schedule {
    Options* options = nullptr;
    ULONGLONG start = 0;
    size_t next = 0;
    bool done = false;
    std::mutex mutex;
    std::deque<std::wstring> lines;  // from standard input
};
Schedule g_schedule;

std::wstring take_line() {
    std::lock_guard lock(g_schedule.mutex);
    if (g_schedule.lines.empty()) return {};
    std::wstring line = std::move(g_schedule.lines.front());
    g_schedule.lines.pop_front();
    return line;
}

void CALLBACK on_schedule(HWND, UINT, UINT_PTR, DWORD) {
    Schedule& s = g_schedule;
    Options& o = *s.options;
    const double elapsed = static_cast<double>(GetTickCount64() - s.start) / 1000.0;
    if (elapsed >= o.seconds) {
        s.done = true;
        qz_standin_frontend_close_dialogs();
        return;
    }
    // Each action is taken off the schedule before it runs (it may not
    // return before the next tick).
    while (s.next < o.actions.size() && o.actions[s.next].at <= elapsed) run_action(o.actions[s.next++].what, o.video);
    for (std::wstring line = take_line(); !line.empty(); line = take_line()) {
        if (line == L"quit") {
            s.done = true;
            qz_standin_frontend_close_dialogs();
            return;
        }
        run_action(line, o.video);
    }
}

// Standard input's lines, for the user-interface thread.
void read_stdin_actions() {
    std::thread([] {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        std::string pending;
        char buffer[512];
        DWORD n = 0;
        while (ReadFile(in, buffer, sizeof(buffer), &n, nullptr) && n) {
            pending.append(buffer, n);
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) continue;
                std::lock_guard lock(g_schedule.mutex);
                g_schedule.lines.push_back(qz::to_wide(line));
            }
        }
    }).detach();
}

// The user-interface thread's loop: messages (warning windows, dialogs),
// OBS's queued tasks and the actions.
void run_for(Options& o) {
    g_schedule.options = &o;
    g_schedule.start = GetTickCount64();
    if (o.stdinActions) read_stdin_actions();
    on_schedule(nullptr, 0, 0, 0);  // the actions at 0 before any message
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, on_schedule);
    while (!g_schedule.done) {
        qz_standin_run_ui_tasks();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    KillTimer(nullptr, timer);
}

// A missing export comes back as a null pointer. wmain checks all seven before it calls the first.
template <class F>
F module_function(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fwprintf(
            stderr,
            L"usage: qz-obs-host [--settings FILE] [--seconds N] [--stamp] [--size WxH] [--base WxH] [--fps N] "
            L"[--format F] [--colorspace C] [--range R] [--at SECONDS ACTION]... [--stdin-actions] [--locale NAME]\n");
        return 2;
    }
    const std::wstring root = full_path(exe_dir() + L"..\\..\\");
    const std::wstring module_path = root + L"obs-plugins\\64bit\\" + kModule + L".dll";
    const std::wstring data = root + L"data\\obs-plugins\\" + kModule;
    const std::wstring config = config_dir();
    if (config.empty() || SHCreateDirectoryExW(nullptr, config.c_str(), nullptr) > ERROR_ALREADY_EXISTS) {
        std::fwprintf(stderr, L"qz-obs-host: no configuration folder\n");
        return 3;
    }
    const std::wstring backup = config + L"\\settings.json.bak";
    DeleteFileW(backup.c_str());
    for (const auto& [from, to] :
         {std::pair{o.settings, config + L"\\settings.json"}, std::pair{o.settingsBackup, backup}}) {
        if (!from.empty() && !CopyFileW(full_path(from).c_str(), to.c_str(), FALSE)) {
            std::fwprintf(stderr, L"qz-obs-host: cannot copy %ls: %lu\n", from.c_str(), GetLastError());
            return 3;
        }
    }
    if (!qz_standin_startup(&o.video)) return 4;
    qz_standin_stamp_program(o.stamp);
    HWND main_window = CreateWindowExW(0, L"STATIC", L"OBS stand-in", WS_OVERLAPPED, 0, 0, 320, 200, nullptr, nullptr,
                                       nullptr, nullptr);
    qz_standin_frontend_set_main_window(main_window);

    HMODULE module = LoadLibraryW(module_path.c_str());
    if (!module) {
        blog(LOG_ERROR, "[qz-obs-host] cannot load %s: %lu", utf8(module_path).c_str(), GetLastError());
        return 5;
    }
    auto set_pointer = module_function<void (*)(obs_module_t*)>(module, "obs_module_set_pointer");
    auto ver = module_function<uint32_t (*)()>(module, "obs_module_ver");
    auto set_locale = module_function<void (*)(const char*)>(module, "obs_module_set_locale");
    auto free_locale = module_function<void (*)()>(module, "obs_module_free_locale");
    auto name = module_function<const char* (*)()>(module, "obs_module_name");
    auto load = module_function<bool (*)()>(module, "obs_module_load");
    auto unload = module_function<void (*)()>(module, "obs_module_unload");
    if (!set_pointer || !ver || !set_locale || !free_locale || !name || !load || !unload) {
        blog(LOG_ERROR, "[qz-obs-host] the module lacks an OBS module export");
        return 5;
    }
    set_pointer(qz_standin_module(utf8(kModule).c_str(), utf8(data).c_str(), utf8(config).c_str()));
    const uint32_t version = ver();
    set_locale(utf8(o.locale).c_str());
    blog(LOG_INFO, "[qz-obs-host] module '%s' version %u.%u.%u", name(), version >> 24, version >> 16 & 0xFF,
         version & 0xFFFF);
    const bool loaded = load();
    blog(loaded ? LOG_INFO : LOG_ERROR, "[qz-obs-host] obs_module_load: %s", loaded ? "true" : "false");
    int code = loaded ? 0 : 6;
    if (loaded) {
        qz_standin_video_start();
        qz_standin_frontend_event(OBS_FRONTEND_EVENT_FINISHED_LOADING);
        run_for(o);
        qz_standin_frontend_event(OBS_FRONTEND_EVENT_EXIT);
        // obs_shutdown: rendering ends; then each module's locale is freed
        // and the module unloaded, while the graphics context still exists.
        qz_standin_video_stop();
        free_locale();
        unload();
        blog(LOG_INFO, "[qz-obs-host] module unloaded");
    } else {
        free_locale();
    }
    qz_standin_log_summary();
    FreeLibrary(module);
    DestroyWindow(main_window);
    qz_standin_shutdown();
    return code;
}
