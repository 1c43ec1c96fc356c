#pragma once
// One run of qz-native in a process of its own: its exit code and what it
// printed on standard output (the same record as the capture tool's runs).
#include "filter/tests/camera_programs.h"
#include "testkit/child_process.h"

#include <string>
#include <vector>

namespace qz::test {

inline ToolRun qz_native(const std::vector<std::wstring>& args) {
    testkit::ChildProcess p = testkit::ChildProcess::spawn(L"qz-native.exe", args, true);
    return finish(p);
}

}  // namespace qz::test
