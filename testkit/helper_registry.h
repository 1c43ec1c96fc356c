#pragma once
// Helper-process entry points of a test binary. A test binary started as
//   test.exe --qz-helper <name> [args...]
// runs the function registered under <name> instead of the tests, and exits
// with its result.
//
//   QZ_TEST_HELPER(hold_mutex) {          // args: std::vector<std::wstring>
//       ...
//       return 0;
//   }
#include <string>
#include <vector>

namespace testkit {

inline constexpr wchar_t kHelperFlag[] = L"--qz-helper";

using HelperFn = int (*)(const std::vector<std::wstring>& args);

struct HelperRegistration {
    HelperRegistration(const char* name, HelperFn fn);
};

// Runs the helper named in the command line; returns -1 when the command
// line names none (then the caller runs the tests).
int run_helper_from_command_line(bool& is_helper);

}  // namespace testkit

#define QZ_TEST_HELPER(name)                                                             \
    static int qz_helper_##name(const std::vector<std::wstring>& args);                  \
    static ::testkit::HelperRegistration qz_helper_reg_##name(#name, &qz_helper_##name); \
    static int qz_helper_##name([[maybe_unused]] const std::vector<std::wstring>& args)
