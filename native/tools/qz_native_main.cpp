// qz-native: runs one export of QZVCAMNative and prints its answer (UTF-8).
//
//   qz-native settings                       count, masks and names
//   qz-native usage <camera>                 producer, consumer, busy (0 or 1)
//   qz-native apps <camera>                  one line per receiving process: pid connections name
//   qz-native admin enable <camera> <0|1>    the Windows error code, also the exit code
//   qz-native admin rename <camera> <name>
//   qz-native admin sync
//   qz-native readable <path>                1 when the file can be read now, else 0
//   qz-native inspect <path> [--video]       width height rotation aspect of a picture (or video)
//   qz-native pick [--folder] [--english] [<initial>]
//                                            the system file dialog; prints the chosen path
//   qz-native play <camera> <picture> [--size WxH] [--fps 30|60] [--rotation R] [--offset X,Y] [--seconds S]
//                                            plays a picture into the camera, publishing at the rate
//
// <camera> is the camera index 0..3. A failed query prints the library's
// last-error text to standard error and exits 1; bad arguments exit 87.
#include "native/include/qzvcam_native.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::wstring>;
// A command's exit code, or none for arguments it cannot use.
using Exit = std::optional<int>;

constexpr int kUsageError = 87;  // ERROR_INVALID_PARAMETER, as the control host answers a bad command line

void write_utf8(FILE* stream, const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), bytes, nullptr, nullptr);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stream);
}

void print(const std::wstring& line) { write_utf8(stdout, line); }

int failed(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, qz_error());
    return 1;
}

std::optional<uint32_t> number(const std::wstring& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::wcstoul(text.c_str(), nullptr, 10));
}

Exit settings(const Args&) {
    DeviceSettings s;
    if (!qz_settings(&s)) return failed("settings");
    print(L"instanceCount " + std::to_wstring(s.instanceCount));
    print(L"enabledMask " + std::to_wstring(s.enabledMask));
    print(L"visibleMask " + std::to_wstring(s.visibleMask));
    for (uint32_t i = 0; i < QZ_MAX_INSTANCES; ++i) print(L"name " + std::to_wstring(i) + L" " + s.displayNames[i]);
    return 0;
}

Exit usage(const Args& args) {
    const auto camera = number(args.at(0));
    if (!camera) return std::nullopt;
    InstanceUsage u{};
    if (!qz_usage(*camera, &u)) return failed("usage");
    print(L"producer " + std::to_wstring(u.producer) + L" consumer " + std::to_wstring(u.consumer) + L" busy " +
          std::to_wstring(u.busy));
    return 0;
}

Exit apps(const Args& args) {
    const auto camera = number(args.at(0));
    if (!camera) return std::nullopt;
    std::vector<AppEntry> entries(64);
    const uint32_t n = qz_apps(*camera, entries.data(), uint32_t(entries.size()));
    for (uint32_t k = 0; k < n; ++k)
        print(std::to_wstring(entries[k].pid) + L" " + std::to_wstring(entries[k].connections) + L" " +
              entries[k].name);
    return 0;
}

int admin_result(uint32_t code) {
    print(L"result " + std::to_wstring(code));
    return static_cast<int>(code);
}

Exit admin_enable(const Args& args) {
    const auto camera = number(args.at(0));
    const auto flag = number(args.at(1));
    if (!camera || !flag || *flag > 1) return std::nullopt;
    return admin_result(qz_admin(AdminOpEnable, *camera, int32_t(*flag), L""));
}

Exit admin_rename(const Args& args) {
    const auto camera = number(args.at(0));
    if (!camera) return std::nullopt;
    return admin_result(qz_admin(AdminOpRename, *camera, 0, args.at(1).c_str()));
}

Exit admin_sync(const Args&) { return admin_result(qz_admin(AdminOpSync, 0, 0, L"")); }

Exit readable(const Args& args) {
    print(std::to_wstring(qz_readable(args.at(0).c_str())));
    return 0;
}

Exit inspect(const Args& args) {
    if (args.size() == 2 && args[1] != L"--video") return std::nullopt;
    MediaInfo info{};
    if (!qz_inspect(args[0].c_str(), args.size() == 1 ? 1 : 0, &info)) return failed("inspect");
    wchar_t aspect[32];
    std::swprintf(aspect, 32, L"%.6g", info.aspect);
    print(std::to_wstring(info.width) + L" " + std::to_wstring(info.height) + L" " + std::to_wstring(info.rotation) +
          L" " + aspect);
    return 0;
}

// The dialog's owner: a window of this process, as the manager's is of its own.
Exit pick(const Args& args) {
    bool folder = false, english = false;
    const wchar_t* initial = nullptr;
    for (const std::wstring& a : args) {
        if (a == L"--folder")
            folder = true;
        else if (a == L"--english")
            english = true;
        else if (!initial && a.rfind(L"--", 0) != 0)
            initial = a.c_str();
        else
            return std::nullopt;
    }
    HWND owner = CreateWindowExW(0, L"STATIC", L"qz-native", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    std::wstring out(32768, L'\0');
    const int32_t r = qz_pick(owner, GetCurrentProcessId(), folder, english, initial, out.data(), uint32_t(out.size()));
    if (owner) DestroyWindow(owner);
    if (!r) return failed("pick");
    print(out.c_str());
    return 0;
}

struct PlayOptions {
    MediaLayout layout{1920, 1080, 30, 0, 0, 0};
    double seconds = 10;
};

bool play_options(const Args& args, PlayOptions& o) {
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return false;
        const std::wstring& key = args[i];
        const wchar_t* v = args[i + 1].c_str();
        MediaLayout& l = o.layout;
        if (key == L"--size" && std::swscanf(v, L"%dx%d", &l.width, &l.height) == 2) continue;
        if (key == L"--fps" && std::swscanf(v, L"%d", &l.fps) == 1) continue;
        if (key == L"--rotation" && std::swscanf(v, L"%d", &l.rotation) == 1) continue;
        if (key == L"--offset" && std::swscanf(v, L"%d,%d", &l.offsetX, &l.offsetY) == 2) continue;
        if (key == L"--seconds" && std::swscanf(v, L"%lf", &o.seconds) == 1 && o.seconds > 0) continue;
        return false;
    }
    return true;
}

// The control host's road for one picture: create, open, render once, then
// publish at every tick; stop and destroy at the end.
Exit play(const Args& args) {
    const auto camera = number(args.at(0));
    PlayOptions o;
    if (!camera || !play_options(Args(args.begin() + 2, args.end()), o)) return std::nullopt;
    MediaSession* session = qz_media_create(*camera, &o.layout);
    if (!session) return failed("create");
    int code = 0;
    if (!qz_media_open(session, args[1].c_str(), 1))
        code = failed("open");
    else if (!qz_media_render(session, &o.layout))
        code = failed("render");
    uint64_t published = 0, skipped = 0;
    if (code == 0) {
        print(L"playing " + args[1] + L" into camera " + std::to_wstring(*camera) + L" at " +
              std::to_wstring(o.layout.width) + L"x" + std::to_wstring(o.layout.height) + L", " +
              std::to_wstring(o.layout.fps) + L" fps");
        std::fflush(stdout);
        LARGE_INTEGER frequency{}, start{}, now{};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        const auto ticks = static_cast<uint64_t>(o.seconds * o.layout.fps);
        for (uint64_t tick = 0; tick < ticks && code == 0; ++tick) {
            // Frame `tick` is due at start + tick / fps.
            for (;;) {
                QueryPerformanceCounter(&now);
                const double due_ms = double(tick) * 1000.0 / o.layout.fps -
                                      double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
                if (due_ms <= 0) break;
                Sleep(due_ms >= 1 ? DWORD(due_ms) : 1);
            }
            switch (qz_media_publish(session)) {
                case QZ_PUBLISH_PUBLISHED: ++published; break;
                case QZ_PUBLISH_SKIPPED: ++skipped; break;
                default: code = failed("publish");
            }
        }
    }
    qz_media_stop(session);
    qz_media_destroy(session);
    print(L"stopped: " + std::to_wstring(published) + L" published, " + std::to_wstring(skipped) + L" skipped");
    return code;
}

struct Command {
    std::vector<std::wstring> words;  // the command's own words
    size_t arguments;                 // then this many arguments
    const wchar_t* usage;
    Exit (*run)(const Args&);
    size_t optional = 0;  // and up to this many more
};

const Command kCommands[] = {
    {{L"settings"}, 0, L"settings", settings},
    {{L"usage"}, 1, L"usage <camera>", usage},
    {{L"apps"}, 1, L"apps <camera>", apps},
    {{L"admin", L"enable"}, 2, L"admin enable <camera> <0|1>", admin_enable},
    {{L"admin", L"rename"}, 2, L"admin rename <camera> <name>", admin_rename},
    {{L"admin", L"sync"}, 0, L"admin sync", admin_sync},
    {{L"readable"}, 1, L"readable <path>", readable},
    {{L"inspect"}, 1, L"inspect <path> [--video]", inspect, 1},
    {{L"pick"}, 0, L"pick [--folder] [--english] [<initial>]", pick, 3},
    {{L"play"},
     2,
     L"play <camera> <picture> [--size WxH] [--fps 30|60] [--rotation R] [--offset X,Y] [--seconds S]",
     play,
     10},
};

int print_usage() {
    std::fprintf(stderr, "usage:\n");
    for (const Command& c : kCommands) write_utf8(stderr, L"  qz-native " + std::wstring(c.usage));
    return kUsageError;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // UTF-8 lines end in "\n", whatever the console's code page.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const Args all(argv + 1, argv + argc);
    for (const Command& c : kCommands) {
        const size_t least = c.words.size() + c.arguments;
        if (all.size() < least || all.size() > least + c.optional ||
            !std::equal(c.words.begin(), c.words.end(), all.begin()))
            continue;
        const Exit code = c.run(Args(all.begin() + long(c.words.size()), all.end()));
        return code ? *code : print_usage();
    }
    return print_usage();
}
