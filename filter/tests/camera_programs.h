#pragma once
// The camera module's registration and the capture tool, run as programs
// of either bitness in the test run's Wine session: regsvr32 of the
// module's bitness, and the capture tool as a 32-bit or 64-bit application
// that lists and captures the cameras through its own device enumerator.
#include "testkit/child_process.h"
#include "testkit/x86_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qz::test {

// QZLABObsRGBVirtualCam.dll of that bitness, by the regsvr32 of that
// bitness; its exit code.
inline DWORD regsvr32(bool unregister = false, testkit::Bitness bits = testkit::Bitness::x64) {
    std::vector<std::wstring> args{L"/s"};
    if (unregister) args.push_back(L"/u");
    args.push_back(testkit::program_path(bits, L"QZLABObsRGBVirtualCam.dll"));
    auto p = testkit::ChildProcess::spawn(
        bits == testkit::Bitness::x86 ? L"C:\\windows\\syswow64\\regsvr32.exe" : L"C:\\windows\\system32\\regsvr32.exe",
        args);
    if (!p.wait(60000)) return DWORD(-1);
    return p.exit_code();
}

struct ToolRun {
    DWORD exitCode = DWORD(-1);
    std::string out;
};

inline testkit::ChildProcess start_capture_tool(testkit::Bitness bits, const std::vector<std::wstring>& args) {
    return testkit::ChildProcess::spawn(testkit::program_path(bits, L"qz-capture.exe"), args, true);
}

// Waits up to a minute for a started tool; its exit code and output.
inline ToolRun finish(testkit::ChildProcess& tool) {
    ToolRun r;
    if (!tool.wait(60000)) return r;
    r.exitCode = tool.exit_code();
    r.out = tool.read_stdout();
    return r;
}

inline ToolRun run_capture_tool(testkit::Bitness bits, const std::vector<std::wstring>& args) {
    testkit::ChildProcess tool = start_capture_tool(bits, args);
    return finish(tool);
}

// The video capture devices that an application of that bitness lists,
// sorted (in UTF-8, as the tool writes them into a pipe).
inline std::vector<std::string> listed_by(testkit::Bitness bits) {
    ToolRun r = run_capture_tool(bits, {L"--list"});
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    std::vector<std::string> names;
    for (size_t start = 0; start < r.out.size();) {
        size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        std::string line = r.out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names.push_back(line);
        start = end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qz::test
