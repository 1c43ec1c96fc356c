#pragma once
// Bounded wide formatting with StringCbPrintfW semantics: the one way the
// filter builds a log line (format_line) and the log writer's line buffer
// (format_text). Formats follow the MSVC runtime: %ls UTF-16 text, %hs
// 8-bit text, %p a pointer.
#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <string>

namespace qz {

// size_bytes < 2: E_INVALIDARG, nothing written. size_bytes >= 2^32:
// E_INVALIDARG, empty result. Output that does not fit is cut and
// NUL-terminated: STRSAFE_E_INSUFFICIENT_BUFFER. Otherwise S_OK.
HRESULT format_text(wchar_t* destination, size_t size_bytes, const wchar_t* format, ...) noexcept;
HRESULT format_text_v(wchar_t* destination, size_t size_bytes, const wchar_t* format, va_list args) noexcept;

// Longest line format_line builds, in UTF-16 units; longer text is cut.
inline constexpr size_t kLogLineUnits = 4095;

// One log line, printf-style; empty when the format is refused.
std::wstring format_line(const wchar_t* format, ...);
std::wstring format_line_v(const wchar_t* format, va_list args);

}  // namespace qz
