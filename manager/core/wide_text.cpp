/*
 * Converts text through char16_t; narrow reinterprets the wide buffer in place, which requires a
 * two-byte wchar_t, as on Windows.
 */
#include "manager/core/wide_text.h"

#include "controlhost/json/utf_text.h"

namespace qz::manager {

std::wstring widen(std::string_view utf8) {
    const std::u16string u = control::to_utf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string narrow(std::wstring_view utf16) {
    return control::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

}  // namespace qz::manager
