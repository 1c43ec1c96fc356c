// qz-obs-host: runs the plug-in module in the stand-in OBS, as OBS Studio
// would: loads it from the obs-plugins\64bit folder beside this program's
// bin\64bit, fires the front-end events, renders frames at the given size
// and rate, feeds its texture encoder, then exits and unloads it.
// Test-only, never installed.
//
//   qz-obs-host.exe [--settings FILE] [--seconds N] [--size WxH] [--fps N]
//                   [--no-nv12-textures] [--at SECONDS ACTION]...
// FILE becomes the module's settings.json. ACTION, at SECONDS after OBS
// "finished loading": tools:N (click the N-th Tools-menu entry),
// stop-output (OBS stops the output itself), fault:invalid-handle,
// fault:open-failure, fault:late-release (the next encoder frame).
// Everything is logged on standard output, one line per event.
#include "obs-plugin/obs_api/obs_api.h"
#include "obs-plugin/standin_obs/standin_harness.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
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

struct Options {
    std::wstring settings;
    double seconds = 5;
    uint32_t width = 1280, height = 720, fps = 30;
    bool nv12Textures = true;
    std::vector<Action> actions;
};

bool parse(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        // Takes the following argument and moves `i` past it, or gives null at the end of the
        // list. An option that lacks its value therefore matches no branch below and ends in the
        // `return false`.
        auto next = [&]() -> const wchar_t* { return i + 1 < argc ? argv[++i] : nullptr; };
        const wchar_t* v = nullptr;
        if (a == L"--no-nv12-textures")
            o.nv12Textures = false;
        else if (a == L"--settings" && (v = next()))
            o.settings = v;
        else if (a == L"--seconds" && (v = next()))
            o.seconds = wcstod(v, nullptr);
        else if (a == L"--fps" && (v = next()))
            o.fps = static_cast<uint32_t>(wcstoul(v, nullptr, 10));
        else if (a == L"--size" && (v = next())) {
            // Both numbers must be read: "1280x720" gives 2 conversions, "1280x" gives 1 and is
            // refused.
            if (swscanf(v, L"%ux%u", &o.width, &o.height) != 2) return false;
        } else if (a == L"--at" && (v = next())) {
            const double at = wcstod(v, nullptr);
            if (!(v = next())) return false;
            o.actions.push_back({at, v});
        } else {
            return false;
        }
    }
    // run_for walks the list once from front to back, so it must be in time order. The stable sort
    // keeps actions with equal times in command-line order.
    std::stable_sort(o.actions.begin(), o.actions.end(), [](const Action& x, const Action& y) { return x.at < y.at; });
    // Text that is no number reads as 0 in wcstod and wcstoul, so this range check also refuses
    // input such as `--fps abc`.
    return o.seconds > 0 && o.fps >= 1 && o.fps <= 240 && o.width > 0 && o.height > 0;
}

// The first call only measures and the second one converts. The length is passed explicitly, so no
// terminating null is counted, and an empty string gives an empty result.
std::string utf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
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

// An unknown action or a missing menu entry is only logged. The run goes on and the exit code does
// not change.
void run_action(const std::wstring& what) {
    blog(LOG_INFO, "[qz-obs-host] action %s", utf8(what).c_str());
    // rfind with position 0 is a prefix test. The 6 skips "tools:", so "tools:2" clicks entry 2.
    if (what.rfind(L"tools:", 0) == 0) {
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
    } else {
        blog(LOG_ERROR, "[qz-obs-host] unknown action");
    }
}

// The user-interface thread's loop: messages (warning windows) and actions.
void run_for(const Options& o) {
    const ULONGLONG start = GetTickCount64();
    size_t next = 0;
    for (;;) {
        const double elapsed = static_cast<double>(GetTickCount64() - start) / 1000.0;
        while (next < o.actions.size() && o.actions[next].at <= elapsed) run_action(o.actions[next++].what);
        // Tested after the due actions, so one timed exactly at the end still runs, while one at 6
        // s in a 5 s run never does.
        if (elapsed >= o.seconds) return;
        // No handles are waited for, only window messages. The 10 ms limit bounds how late an
        // action can start while the queue is quiet.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        // The queue is emptied completely, since messages already there would not wake the next
        // wait.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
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
        std::fwprintf(stderr,
                      L"usage: qz-obs-host [--settings FILE] [--seconds N] [--size WxH] [--fps N] "
                      L"[--no-nv12-textures] [--at SECONDS ACTION]...\n");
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
    // Done before the module is loaded, so the file is in place whenever the module reads it.
    // FALSE overwrites an earlier copy; without --settings, whatever an earlier run left stays in
    // force.
    if (!o.settings.empty() &&
        !CopyFileW(full_path(o.settings).c_str(), (config + L"\\settings.json").c_str(), FALSE)) {
        std::fwprintf(stderr, L"qz-obs-host: cannot copy %ls: %lu\n", o.settings.c_str(), GetLastError());
        return 3;
    }
    const StandinVideo video{o.width, o.height, static_cast<uint32_t>(o.fps), 1, o.nv12Textures};
    if (!qz_standin_startup(&video)) return 4;
    // Never shown. STATIC is a predefined window class, so none has to be registered, and the
    // handle is handed over before the module loads.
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
    set_locale("en-US");
    // The version packs major in the top byte, minor in the next and patch in the low 16 bits:
    // 0x1E010002 prints as 30.1.2.
    blog(LOG_INFO, "[qz-obs-host] module '%s' version %u.%u.%u", name(), version >> 24, version >> 16 & 0xFF,
         version & 0xFFFF);
    const bool loaded = load();
    blog(loaded ? LOG_INFO : LOG_ERROR, "[qz-obs-host] obs_module_load: %s", loaded ? "true" : "false");
    int code = loaded ? 0 : 6;
    if (loaded) {
        // Video is started before the module hears that loading has finished, and the clock for
        // the actions starts only after that event returns.
        qz_standin_video_start();
        qz_standin_frontend_event(OBS_FRONTEND_EVENT_FINISHED_LOADING);
        run_for(o);
        qz_standin_frontend_event(OBS_FRONTEND_EVENT_EXIT);
        // OBS unloads modules while video and graphics still run.
        unload();
        blog(LOG_INFO, "[qz-obs-host] module unloaded");
    }
    // Also reached when obs_module_load failed, because set_locale ran in both cases. It must come
    // before FreeLibrary, which ends the validity of every pointer fetched above.
    free_locale();
    qz_standin_video_stop();
    qz_standin_log_summary();
    FreeLibrary(module);
    DestroyWindow(main_window);
    qz_standin_shutdown();
    return code;
}
