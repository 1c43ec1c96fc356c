/*
 * Lower-cases one code point by trying ASCII, then the mappings to several code points, then the
 * runs; whatever matches none is appended unchanged.
 */
#include "controlhost/media/unicode_lower.h"

#include <algorithm>

namespace qz::control {

using unicode_lower::kMulti;
using unicode_lower::kMultiCount;
using unicode_lower::kRunCount;
using unicode_lower::kRuns;
using unicode_lower::LowerRun;

void append_lower(char32_t cp, std::u32string& out) {
    if (cp < 0x80) {
        out.push_back(cp >= U'A' && cp <= U'Z' ? cp + 32 : cp);
        return;
    }
    const auto* multiEnd = kMulti + kMultiCount;
    const auto* multi = std::find_if(kMulti, multiEnd, [cp](const auto& m) { return m.from == cp; });
    if (multi != multiEnd) {
        out.append(multi->to, multi->count);
        return;
    }
    // The last run that starts at or before cp.
    const auto* end = kRuns + kRunCount;
    // Needs kRuns sorted by first.
    const auto* run = std::upper_bound(kRuns, end, cp, [](char32_t c, const LowerRun& r) { return c < r.first; });
    if (run != kRuns) {
        --run;
        const uint32_t offset = cp - run->first;
        // A run with first 0x100, stride 2 and count 3 covers 0x100, 0x102 and 0x104: 0x101 fails
        // the remainder test, 0x106 gives 3 and fails the count.
        if (offset % run->stride == 0 && offset / run->stride < run->count) {
            out.push_back(static_cast<char32_t>(static_cast<int64_t>(cp) + run->delta));
            return;
        }
    }
    out.push_back(cp);
}

}  // namespace qz::control
