#pragma once
// The program's command line, split by the Microsoft C run-time rules, and
// the mode it selects.
#include <string>
#include <string_view>
#include <vector>

namespace qz::control {

// Program name first, then the arguments.
std::vector<std::u16string> split_command_line(std::u16string_view line);

enum class RunMode { Stdio, Admin, Invalid };

struct Invocation {
    RunMode mode = RunMode::Invalid;
    std::u16string adminRequest;  // the hexadecimal text of "--admin"
};

// Exactly "--stdio"; exactly "--admin" and one argument; anything else is
// invalid (exit code 87).
Invocation parse_invocation(const std::vector<std::u16string>& args);

}  // namespace qz::control
