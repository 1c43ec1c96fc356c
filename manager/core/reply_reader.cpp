/*
 * Cuts the pipe's byte stream into reply lines. `read_line` drains the bytes between `start_` and
 * `end_` and calls `refill` only when none are left, so what follows a line feed waits for the
 * next call.
 */
#include "manager/core/reply_reader.h"

#include <cstring>

namespace qz::manager {

bool ReplyReader::refill(ControlPipe& pipe, Outcome& failure) {
    start_ = end_ = 0;
    const PipeResult r = pipe.read(buffer_.data(), buffer_.size());
    if (r.io == PipeIo::Ok && r.bytes > 0) {
        end_ = r.bytes;
        return true;
    }
    // An Ok read of zero bytes counts as the end, so `read_line` cannot spin on it.
    failure = r.io == PipeIo::Failed ? Outcome::Failed : Outcome::Ended;
    return false;
}

ReplyReader::Result ReplyReader::read_line(ControlPipe& pipe) {
    std::string line;
    bool overlong = false;
    for (;;) {
        if (start_ == end_) {
            Outcome failure;
            if (!refill(pipe, failure)) return {failure, {}};
        }
        const char* begin = buffer_.data() + start_;
        const size_t available = end_ - start_;
        const void* lf = std::memchr(begin, '\n', available);
        const size_t take = lf ? static_cast<const char*>(lf) - begin + 1 : available;
        // Checked before appending, so `line` never exceeds the limit: 131071 bytes plus a final
        // line feed pass, one more sets `overlong`. From then on bytes are skipped, not stored, up
        // to the line feed.
        if (!overlong && line.size() + take > kMaxLineBytes) {
            overlong = true;
            line.clear();
            line.shrink_to_fit();
        }
        if (!overlong) line.append(begin, take);
        start_ += take;
        if (lf) return overlong ? Result{Outcome::TooLong, {}} : Result{Outcome::Line, std::move(line)};
    }
}

}  // namespace qz::manager
