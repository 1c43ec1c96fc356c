/*
 * Maps names to helper functions and runs the one that the process's own command line asks for.
 * Registrations fill the table during static initialisation, before main makes the lookup.
 */
#include "testkit/helper_registry.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <map>

namespace testkit {
namespace {
std::map<std::string, HelperFn>& helpers() {
    // Built on first use, so registrations in other source files can come in whatever order.
    static std::map<std::string, HelperFn> table;
    return table;
}
}  // namespace

HelperRegistration::HelperRegistration(const char* name, HelperFn fn) { helpers()[name] = fn; }

int run_helper_from_command_line(bool& is_helper) {
    is_helper = false;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return -1;
    int result = -1;
    if (argc >= 3 && std::wstring(argv[1]) == kHelperFlag) {
        is_helper = true;
        std::wstring wname = argv[2];
        std::string name(wname.begin(), wname.end());
        std::vector<std::wstring> args(argv + 3, argv + argc);
        auto it = helpers().find(name);
        if (it == helpers().end()) {
            std::fprintf(stderr, "unknown test helper %s\n", name.c_str());
            // is_helper is already true here, so main exits with 99 instead of running the tests.
            result = 99;
        } else {
            result = it->second(args);
        }
    }
    LocalFree(argv);
    return result;
}

}  // namespace testkit
