#pragma once
// STAND-IN until the filter-log module lands: lines go to the debugger only.
namespace qz {
void log_filter_event(const wchar_t* format, ...) noexcept;
}
