#pragma once
// The 32-bit programs of the cross-bitness tests: the 32-bit tree's builds
// (kX86BinDir, configured by CMake) of the camera filter, the capture tool
// and the test binaries, run in this test run's Wine session beside the
// 64-bit ones.
#include "testkit/child_process.h"

#include "qz_x86_programs.h"

#include <string>

namespace testkit {

enum class Bitness { x64, x86 };

inline const char* bitness_name(Bitness b) { return b == Bitness::x86 ? "32-bit" : "64-bit"; }

// `file` of bitness `b`: beside this (64-bit) test binary, or in the 32-bit
// tree's bin folder.
inline std::wstring program_path(Bitness b, const std::wstring& file) {
    return (b == Bitness::x86 ? std::wstring(kX86BinDir) : executable_dir()) + file;
}

// This test binary's build of bitness `b`.
inline std::wstring this_program(Bitness b) {
    const std::wstring self = executable_path();
    return program_path(b, self.substr(self.find_last_of(L"\\/") + 1));
}

}  // namespace testkit
