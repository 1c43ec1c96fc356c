/*
 * Turns a Range header into inclusive first and last positions within a resource of `size` bytes.
 */
#include "manager/release_content/range_header.h"

#include "manager/release_content/json_rules.h"

namespace qz::content {

ByteRange parse_range_header(std::optional<std::string_view> header, uint64_t size) {
    using Kind = ByteRange::Kind;
    // Must come first: with a size of 0, each `size - 1` below would wrap around.
    if (size == 0) return {Kind::Unsatisfiable};
    if (!header) return {Kind::Whole, 0, size - 1};
    constexpr std::string_view kUnit = "bytes=";
    if (header->size() < kUnit.size() || header->substr(0, kUnit.size()) != kUnit) return {Kind::Invalid};
    const std::string_view spec = header->substr(kUnit.size());
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return {Kind::Invalid};
    const std::string_view first_text = spec.substr(0, dash), last_text = spec.substr(dash + 1);
    if (!first_text.empty()) {
        const auto first = parse_decimal_u64(first_text);
        if (!first) return {Kind::Invalid};
        uint64_t last = size - 1;
        if (!last_text.empty()) {
            const auto given = parse_decimal_u64(last_text);
            if (!given) return {Kind::Invalid};
            last = *given;
        }
        // For 100 bytes, "bytes=100-" and "bytes=5-3" both end here.
        if (*first >= size || *first > last) return {Kind::Unsatisfiable};
        // An end past the resource is cut back: "bytes=90-200" of 100 bytes gives 90 to 99.
        return {Kind::Range, *first, last < size ? last : size - 1};
    }
    const auto suffix = parse_decimal_u64(last_text);
    if (!suffix) return {Kind::Invalid};
    if (*suffix == 0) return {Kind::Unsatisfiable};
    // A suffix counts from the end: "bytes=-30" of 100 bytes gives 70 to 99, "bytes=-500" the
    // whole 0 to 99.
    return {Kind::Range, *suffix >= size ? 0 : size - *suffix, size - 1};
}

}  // namespace qz::content
