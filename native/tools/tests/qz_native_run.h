#pragma once
// One run of qz-native in a process of its own: its exit code and what it
// printed on standard output.
#include "testkit/child_process.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qz::test {

struct ToolRun {
    DWORD exit = DWORD(-1);  // -1: still running after the wait
    std::string out;
};

inline ToolRun qz_native(const std::vector<std::wstring>& args, DWORD wait_ms = 60000) {
    testkit::ChildProcess p = testkit::ChildProcess::spawn(L"qz-native.exe", args, true);
    ToolRun r;
    if (!p.wait(wait_ms)) return r;
    r.exit = p.exit_code();
    r.out = p.read_stdout();
    return r;
}

}  // namespace qz::test
