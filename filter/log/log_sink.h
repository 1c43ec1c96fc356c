#pragma once
// The one seam through which the filter's parts write diagnostic lines:
// the camera object hands each part a sink that appends to the filter log
// (filter_log.h); tests hand a recorder, or nothing. Lines are built with
// format_line (format_text.h). Pure: both trees.
#include <functional>
#include <string>

namespace qz {

// Receives one finished line (no line end). Empty: the line goes nowhere.
using LogSink = std::function<void(const std::wstring& line)>;

}  // namespace qz
