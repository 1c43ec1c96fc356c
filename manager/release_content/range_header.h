#pragma once
// The HTTP Range header of a release-media request: one byte range of the
// resource, the whole resource, or a refusal.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz::content {

struct ByteRange {
    enum class Kind { Whole, Range, Invalid, Unsatisfiable };
    Kind kind = Kind::Invalid;
    uint64_t first = 0;  // inclusive
    uint64_t last = 0;   // inclusive

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

ByteRange parse_range_header(std::optional<std::string_view> header, uint64_t size);

}  // namespace qz::content
