/*
 * Joins input chunks into whole lines under a size limit and zeroes request bytes when they are
 * dropped. A line handed to on_line belongs to the receiver, who has to wipe it.
 */
#include "controlhost/host/line_framer.h"

#include <algorithm>

namespace qz::control {

void wipe_bytes(std::string& bytes) {
    // volatile keeps the compiler from removing writes to memory that is about to be released.
    volatile char* p = bytes.data();
    for (size_t k = 0; k < bytes.size(); ++k) p[k] = 0;
    bytes.clear();
}

LineFramer::~LineFramer() { wipe(); }

void LineFramer::wipe() { wipe_bytes(partial_); }

bool LineFramer::feed(std::string_view bytes, const LineFn& on_line) {
    if (overflowed_) return false;
    while (!bytes.empty()) {
        const size_t newline = bytes.find('\n');
        const size_t take = newline == std::string_view::npos ? bytes.size() : newline + 1;
        // Checked before the append, so partial_ never grows past the limit.
        if (partial_.size() + take > kMaxRequestLineBytes) {
            wipe();
            overflowed_ = true;
            return false;
        }
        partial_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (newline != std::string_view::npos) {
            std::string line;
            line.swap(partial_);
            on_line(std::move(line));
        }
    }
    return true;
}

}  // namespace qz::control
