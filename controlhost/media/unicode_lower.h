#pragma once
// Full Unicode lower-casing (the mappings of Python's str.lower(), one
// checked-in table), the same in both build trees. Pure code.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::control {

// Appends the lower-case form of code point `cp` to `out` (one code point,
// or several for the few full mappings such as U+0130).
void append_lower(char32_t cp, std::u32string& out);

namespace unicode_lower {

// `count` code points from `first`, every `stride`-th, each lowered by
// adding `delta`.
struct LowerRun {
    uint32_t first;
    uint16_t count;
    uint8_t stride;
    int32_t delta;
};

struct LowerMulti {
    uint32_t from;
    uint8_t count;
    char32_t to[3];
};

// unicode_lower_table.cpp, written by scripts/make-unicode-lower.py.
extern const LowerRun kRuns[];
extern const size_t kRunCount;
extern const LowerMulti kMulti[];
extern const size_t kMultiCount;

}  // namespace unicode_lower
}  // namespace qz::control
