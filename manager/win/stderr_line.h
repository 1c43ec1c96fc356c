#pragma once
// One diagnostic line on standard error (a GUI program may have none).
#include <string>

namespace qz::manager {

void write_stderr_line(const std::string& text);

}  // namespace qz::manager
