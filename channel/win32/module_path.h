#pragma once
// The file a loaded module was loaded from, and the module code is in.
#include <windows.h>

#include <string>

namespace qz {

// The full path of `module`'s file (nullptr: the process's executable),
// however long; empty on failure.
std::wstring module_file_path(HMODULE module);

// The module that holds `address` (its code or data), without a reference
// of its own; null when none does.
HMODULE module_at(const void* address);

}  // namespace qz
