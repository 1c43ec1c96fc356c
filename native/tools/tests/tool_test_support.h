#pragma once
// Helpers of the qz-native tests: a run of the tool, and the camera filter
// registered in the test prefix.
#include "testkit/child_process.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qz::tool_test {

struct ToolRun {
    DWORD exit = DWORD(-1);
    std::string out;
};

// qz-native with `args`; its exit code and standard output.
inline ToolRun qz_native(const std::vector<std::wstring>& args) {
    testkit::ChildProcess p = testkit::ChildProcess::spawn(L"qz-native.exe", args, true);
    ToolRun r;
    if (!p.wait(60000)) return r;
    r.exit = p.exit_code();
    r.out = p.read_stdout();
    return r;
}

// regsvr32 (/u when unregister) of the camera filter beside the tests.
inline DWORD regsvr32(bool unregister = false) {
    std::vector<std::wstring> args{L"/s"};
    if (unregister) args.push_back(L"/u");
    args.push_back(testkit::executable_dir() + L"QZLABObsRGBVirtualCam.dll");
    testkit::ChildProcess p = testkit::ChildProcess::spawn(L"C:\\windows\\system32\\regsvr32.exe", args);
    return p.wait(60000) ? p.exit_code() : DWORD(-1);
}

}  // namespace qz::tool_test
