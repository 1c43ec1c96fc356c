#pragma once
// The file a loaded module was loaded from.
#include <windows.h>

#include <string>

namespace qz {

// The full path of `module`'s file (nullptr: the process's executable),
// however long; empty on failure.
std::wstring module_file_path(HMODULE module);

}  // namespace qz
