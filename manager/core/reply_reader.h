#pragma once
// Reads one reply line at a time through an 8192-byte buffer; bytes after
// a line stay for the next request. A line longer than 131072 bytes (its
// line feed included) is read to its end and dropped, so the next request
// still reads its own reply.
#include "manager/core/control_pipe.h"

#include <array>
#include <string>

namespace qz::manager {

class ReplyReader {
public:
    static constexpr size_t kBufferBytes = 8192;
    static constexpr size_t kMaxLineBytes = 131072;

    enum class Outcome {
        Line,     // `line` holds it, its line feed included
        TooLong,  // dropped through its line feed; the pairing holds
        Ended,    // the output ended before a line feed
        Failed,   // a read error
    };
    struct Result {
        Outcome outcome;
        std::string line;
    };

    Result read_line(ControlPipe& pipe);

private:
    bool refill(ControlPipe& pipe, Outcome& failure);

    std::array<char, kBufferBytes> buffer_{};
    size_t start_ = 0;
    size_t end_ = 0;
};

}  // namespace qz::manager
