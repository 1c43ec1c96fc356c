#pragma once
// Cuts standard input into request lines of at most kMaxRequestLineBytes
// bytes, the newline included. Bytes are kept as they are.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qz::control {

inline constexpr size_t kMaxRequestLineBytes = 65536;

class LineFramer {
public:
    using LineFn = std::function<void(std::string&& line)>;

    ~LineFramer();

    // Feeds bytes; calls `on_line` for each complete line. Returns false once
    // a line grew beyond the limit before its newline: its bytes are zeroed
    // and dropped, and the framer takes nothing more.
    bool feed(std::string_view bytes, const LineFn& on_line);

    // Bytes of an unfinished line (dropped at the end of input).
    size_t pending() const { return partial_.size(); }

private:
    void wipe();

    std::string partial_;
    bool overflowed_ = false;
};

// Overwrites a request's bytes before they are released.
void wipe_bytes(std::string& bytes);

}  // namespace qz::control
