// qz-native: runs one export of QZVCAMNative and prints its answer (UTF-8).
//
//   qz-native settings                       count, masks and names
//   qz-native usage <camera>                 producer, consumer, busy (0 or 1)
//   qz-native apps <camera>                  one line per receiving process: pid connections name
//   qz-native admin enable <camera> <0|1>    the Windows error code, also the exit code
//   qz-native admin rename <camera> <name>
//   qz-native admin sync
//   qz-native readable <path>                1 when the file can be read now, else 0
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
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos) return std::nullopt;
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
        print(std::to_wstring(entries[k].pid) + L" " + std::to_wstring(entries[k].connections) + L" " + entries[k].name);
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

struct Command {
    std::vector<std::wstring> words;  // the command's own words
    size_t arguments;                 // then exactly this many arguments
    const wchar_t* usage;
    Exit (*run)(const Args&);
};

const Command kCommands[] = {
    {{L"settings"}, 0, L"settings", settings},
    {{L"usage"}, 1, L"usage <camera>", usage},
    {{L"apps"}, 1, L"apps <camera>", apps},
    {{L"admin", L"enable"}, 2, L"admin enable <camera> <0|1>", admin_enable},
    {{L"admin", L"rename"}, 2, L"admin rename <camera> <name>", admin_rename},
    {{L"admin", L"sync"}, 0, L"admin sync", admin_sync},
    {{L"readable"}, 1, L"readable <path>", readable},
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
        if (all.size() != c.words.size() + c.arguments || !std::equal(c.words.begin(), c.words.end(), all.begin()))
            continue;
        const Exit code = c.run(Args(all.begin() + long(c.words.size()), all.end()));
        return code ? *code : print_usage();
    }
    return print_usage();
}
