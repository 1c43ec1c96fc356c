#pragma once
// The filter's diagnostics: one line per event to the debugger and appended
// to %LOCALAPPDATA%\QZLAB\ZER-OVodu-RAD\filter.log (UTF-8, CR LF), shared by
// every process that loads the filter. Logging never fails the caller.
//
// Line: "YYYY-MM-DD hh:mm:ss.mmm pid=<pid> tid=<tid> exe="<host exe>" v=1.2.9 <text>"
// Each line is one append write, so lines of several processes never split.
#include "filter/log/log_sink.h"

#include <string>

namespace qz {

inline constexpr char kFilterVersion[] = "1.2.9";

// printf-style with the MSVC runtime's wide conventions (%ls, %hs, %p).
// The event text is cut at 4095 units.
void log_filter_event(const wchar_t* format, ...) noexcept;
// A finished line, cut like an event text.
void log_filter_line(const std::wstring& line) noexcept;
// The sink the camera object hands its parts: log_filter_line.
LogSink filter_log_sink();

}  // namespace qz
