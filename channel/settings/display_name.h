#pragma once
// Camera display names: the default name of a camera and the rule a stored
// name must pass. Pure code on UTF-16 code units (also in the host build).
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

inline constexpr size_t kMaxDisplayNameUnits = 64;

// White space as the Windows C library's iswspace classifies it, as a fixed
// table, so that every build gives the same answer.
bool is_display_space(char16_t unit);

// "QZ RIVU" for index 0, "QZ RIVU <index + 1>" otherwise.
std::u16string default_display_name(uint32_t index);

// 1..64 units; no white space first or last; no control below U+0020, no
// U+007F; no bidirectional controls U+202A..U+202E, U+2066..U+2069;
// surrogates only as complete pairs.
bool validate_display_name(std::u16string_view name);

// A stored name when it passes the rule, otherwise the default name of
// `index` (also for an empty or missing name).
std::u16string resolve_display_name(uint32_t index, std::u16string stored);

}  // namespace qz
