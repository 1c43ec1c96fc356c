#pragma once
// UTF-8 (JSON, the page) and UTF-16 (Win32) at the manager's Windows
// borders.
#include <string>
#include <string_view>

namespace qz::manager {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace qz::manager
