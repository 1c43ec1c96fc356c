#pragma once
// The file name of the executable this module is loaded into.
#include <string>

namespace qz {

// The part of the main module's path after the last separator, computed
// once; empty when the path cannot be read.
const std::wstring& host_executable_name();

}  // namespace qz
