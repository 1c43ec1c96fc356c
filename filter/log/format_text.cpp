/*
 * Formats wide text into a caller's buffer or a std::wstring. The variadic forms wrap the va_list
 * forms, and both routes end in format_text_v, which checks the size before StringCbVPrintfW
 * writes.
 */
#include "filter/log/format_text.h"

#include <strsafe.h>

#include <cstdint>

namespace qz {

HRESULT format_text_v(wchar_t* destination, size_t size_bytes, const wchar_t* format, va_list args) noexcept {
    if (!destination || size_bytes < sizeof(wchar_t)) return E_INVALIDARG;
    if (size_bytes >= (uint64_t{1} << 32)) {
        destination[0] = L'\0';
        return E_INVALIDARG;
    }
    return StringCbVPrintfW(destination, size_bytes, format, args);
}

HRESULT format_text(wchar_t* destination, size_t size_bytes, const wchar_t* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    const HRESULT hr = format_text_v(destination, size_bytes, format, args);
    va_end(args);
    return hr;
}

std::wstring format_line_v(const wchar_t* format, va_list args) {
    // The extra unit holds the NUL, so 4095 units of text fit.
    wchar_t text[kLogLineUnits + 1];
    const HRESULT hr = format_text_v(text, sizeof text, format, args);
    // A cut line is still returned; other failures give an empty one.
    if (FAILED(hr) && hr != STRSAFE_E_INSUFFICIENT_BUFFER) return {};
    return text;
}

std::wstring format_line(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring line = format_line_v(format, args);
    va_end(args);
    return line;
}

}  // namespace qz
