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
//   qz-native play <camera> <path> [--video] [--loop] [--size WxH] [--fps 30|60] [--rotation R]
//                  [--offset X,Y] [--seconds S]
//                                            plays a picture (or a video) into the camera as the
//                                            control host does: a video's frames presented when
//                                            due, one publish per output tick; prints what it did
//
// <camera> is the camera index 0..3. A failed query prints the library's
// last-error text to standard error and exits 1; bad arguments exit 87.
#include "channel/win32/win_handle.h"
#include "native/include/qzvcam_native.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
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

// Options after a command's arguments: flags and "--name value" pairs.
struct Options {
    bool video = false;
    bool loop = false;
    int32_t width = 1920, height = 1080, fps = 30, rotation = 0, offsetX = 0, offsetY = 0;
    double seconds = 10;
};

std::optional<Options> parse_options(const Args& args, size_t first) {
    Options o;
    for (size_t i = first; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        const bool valued = i + 1 < args.size();
        if (a == L"--video") {
            o.video = true;
        } else if (a == L"--loop") {
            o.loop = true;
        } else if (a == L"--size" && valued) {
            if (std::swscanf(args[++i].c_str(), L"%dx%d", &o.width, &o.height) != 2) return std::nullopt;
        } else if (a == L"--fps" && valued) {
            o.fps = std::wcstol(args[++i].c_str(), nullptr, 10);
        } else if (a == L"--rotation" && valued) {
            o.rotation = std::wcstol(args[++i].c_str(), nullptr, 10);
        } else if (a == L"--offset" && valued) {
            if (std::swscanf(args[++i].c_str(), L"%d,%d", &o.offsetX, &o.offsetY) != 2) return std::nullopt;
        } else if (a == L"--seconds" && valued) {
            o.seconds = std::wcstod(args[++i].c_str(), nullptr);
            if (!(o.seconds > 0)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return o;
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

double process_cpu_seconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](FILETIME t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return double(value(kernel) + value(user)) / 1e7;
}

// What one play did, for its closing line.
struct PlayCounts {
    uint64_t presented = 0, published = 0, skipped = 0, ticks = 0;
};

// The video's next frame, reopening the file at its end when looping.
// False when the video has ended (or failed: the text is printed).
bool next_frame(MediaSession* s, const std::wstring& path, bool loop, FrameInfo& f, int64_t& origin, int64_t& end) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!qz_media_next(s, &f)) {
            failed("next");
            return false;
        }
        if (f.hasFrame) {
            f.pts += origin;
            end = f.pts + f.duration;
            return true;
        }
        if (!loop) return false;
        if (!qz_media_open(s, path.c_str(), 0)) {
            failed("open");
            return false;
        }
        origin = end;
    }
    return false;
}

Exit play(const Args& args) {
    const auto camera = number(args.at(0));
    const auto o = parse_options(args, 2);
    if (!camera || !o) return std::nullopt;
    const std::wstring& path = args.at(1);
    const MediaLayout layout{o->width, o->height, o->fps, o->rotation, o->offsetX, o->offsetY};
    MediaSession* s = qz_media_create(*camera, &layout);
    if (!s) return failed("create");
    int code = 0;
    PlayCounts n;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = process_cpu_seconds();
    [&] {
        if (!qz_media_open(s, path.c_str(), !o->video)) return void(code = failed("open"));
        if (!o->video && !qz_media_render(s, &layout)) return void(code = failed("render"));
        print(L"playing " + path + L" into camera " + std::to_wstring(*camera) + L" at " + std::to_wstring(o->width) +
              L"x" + std::to_wstring(o->height) + L", " + std::to_wstring(o->fps) + L" fps");
        std::fflush(stdout);
        const qz::UniqueHandle timer(
            CreateWaitableTimerExW(nullptr, nullptr, 0x2 /* high resolution */, TIMER_ALL_ACCESS));
        FrameInfo waiting{};
        bool haveFrame = false, ended = !o->video;
        int64_t origin = 0, end = 0;
        const auto ticks = int64_t(o->seconds * o->fps);
        for (int64_t k = 0; k < ticks; ++k, ++n.ticks) {
            // Tick k is at k / fps seconds, in 100 ns rounded as frame times are.
            const int64_t mediaNow = (k * 10'000'000 + o->fps / 2) / o->fps;
            // Every frame due by now is drawn, the newest last.
            while (!ended) {
                if (!haveFrame && !(haveFrame = next_frame(s, path, o->loop, waiting, origin, end))) {
                    ended = true;
                    break;
                }
                if (waiting.pts > mediaNow) break;
                if (!qz_media_present(s, &layout)) return void(code = failed("present"));
                ++n.presented;
                haveFrame = false;
            }
            const int32_t r = qz_media_publish(s);
            if (r == QZ_PUBLISH_FAILED && *qz_error()) return void(code = failed("publish"));
            n.published += r == QZ_PUBLISH_PUBLISHED;
            n.skipped += r == QZ_PUBLISH_SKIPPED;
            const auto wait =
                start + std::chrono::nanoseconds((k + 1) * 1'000'000'000 / o->fps) - std::chrono::steady_clock::now();
            if (timer && wait.count() > 0) {
                LARGE_INTEGER relative;
                relative.QuadPart = -std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() / 100;
                if (SetWaitableTimer(timer.get(), &relative, 0, nullptr, nullptr, FALSE))
                    WaitForSingleObject(timer.get(), INFINITE);
            }
        }
    }();
    if (code != 0 && n.ticks == 0) {
        // Nothing played.
        qz_media_stop(s);
        qz_media_destroy(s);
        return code;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = process_cpu_seconds() - cpuStart;
    wchar_t line[256];
    std::swprintf(line, 256,
                  L"presented %llu frames, published %llu, skipped %llu of %llu ticks in %.2f s "
                  L"(%.2f frames/s presented); process cpu %.2f s (%.2f cores)",
                  (unsigned long long)n.presented, (unsigned long long)n.published, (unsigned long long)n.skipped,
                  (unsigned long long)n.ticks, seconds, seconds > 0 ? n.presented / seconds : 0.0, cpu,
                  seconds > 0 ? cpu / seconds : 0.0);
    print(line);
    qz_media_stop(s);
    qz_media_destroy(s);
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
     L"play <camera> <path> [--video] [--loop] [--size WxH] [--fps 30|60] [--rotation R] [--offset X,Y] "
     L"[--seconds S]",
     play,
     12},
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
