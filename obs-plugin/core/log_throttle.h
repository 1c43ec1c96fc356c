#pragma once
// Lines that repeat (a failure every frame, every worker pass) go to OBS's
// log the first time in a row and every 600th. Pure: both trees.
#include <cstdint>

constexpr bool log_due(uint64_t count) noexcept { return count == 1 || count % 600 == 0; }
