// STAND-IN until the filter-log module lands.
#include "filter/pending/filter_log_seam.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>

namespace qz {
void log_filter_event(const wchar_t* format, ...) noexcept {
    wchar_t text[4096];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 4095, format, args);
    va_end(args);
    text[4095] = 0;
    OutputDebugStringW(text);
}
}  // namespace qz
