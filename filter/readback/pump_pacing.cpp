/*
 * Turns a frame rate into a polling interval, and that interval into the wait left after a cycle.
 */
#include "filter/readback/pump_pacing.h"

#include <algorithm>

namespace qz::readback {

uint32_t pump_interval_ms(uint32_t fpsNumerator, uint32_t fpsDenominator, bool nv12PassActive) noexcept {
    if (nv12PassActive) return 2;
    // At 120/1 a frame lasts 83333 units of 100 ns, and dividing by 20000 gives 4 ms.
    const uint64_t ms = uint64_t{fpsDenominator} * 10000000ull / std::max<uint32_t>(fpsNumerator, 1) / 20000ull;
    return static_cast<uint32_t>(std::clamp<uint64_t>(ms, 2, 8));
}

uint32_t ready_wait_ms(uint32_t intervalMs, uint64_t elapsedUs) noexcept {
    const uint64_t intervalUs = uint64_t{intervalMs} * 1000;
    if (elapsedUs >= intervalUs) return 1;
    const uint64_t leftUs = intervalUs - elapsedUs;
    if (leftUs <= 1000) return 1;
    // An 8 ms interval with 5500 us used leaves 2500 us, so 3 ms.
    return static_cast<uint32_t>((leftUs + 999) / 1000);
}

}  // namespace qz::readback
