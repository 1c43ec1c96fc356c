#pragma once
// Bounded wide formatting with StringCbPrintfW semantics, for the log's
// lines and the registration's key names. Formats follow the MSVC runtime:
// %ls UTF-16 text, %hs 8-bit text, %p a pointer.
#include <windows.h>

#include <cstdarg>
#include <cstddef>

namespace qz {

// size_bytes < 2: E_INVALIDARG, nothing written. size_bytes >= 2^32:
// E_INVALIDARG, empty result. Output that does not fit is cut and
// NUL-terminated: STRSAFE_E_INSUFFICIENT_BUFFER. Otherwise S_OK.
HRESULT format_text(wchar_t* destination, size_t size_bytes, const wchar_t* format, ...) noexcept;
HRESULT format_text_v(wchar_t* destination, size_t size_bytes, const wchar_t* format, va_list args) noexcept;

}  // namespace qz
