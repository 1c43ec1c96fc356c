/*
 * Decides from status and headers alone whether an answer is acceptable. Both checks take the
 * content headers through one shared reader, then test type, encoding and length in that order,
 * and the first breach sets the error. The content check reads headers before it looks at the
 * status; the releases check does the reverse.
 */
#include "manager/release_content/http/response_rules.h"

#include "manager/release_content/http/http_headers.h"
#include "manager/release_content/json_rules.h"

namespace qz::content {

namespace {

// An empty optional means the header was absent, "" that it came without a value. The length rules
// depend on the difference: absent passes, "" fails.
struct ContentHeaders {
    std::optional<std::string> type, encoding, length;
};

// The three headers the rules read, each by the one-value rule.
ContentResult<ContentHeaders> read_content_headers(const HttpHeaders& headers) {
    auto type = single_header_value(headers, "content-type");
    if (!type) return type.error();
    auto encoding = single_header_value(headers, "content-encoding");
    if (!encoding) return encoding.error();
    auto length = single_header_value(headers, "content-length");
    if (!length) return length.error();
    return ContentHeaders{std::move(*type), std::move(*encoding), std::move(*length)};
}

// An exact match: "Identity" or an empty value is refused.
bool identity_encoding(const std::optional<std::string>& encoding) { return !encoding || *encoding == "identity"; }

}  // namespace

std::optional<uint64_t> parse_content_length(std::string_view value) { return parse_decimal_u64(value); }

ContentResult<Ok> check_content_response(int status, const HttpHeaders& headers, std::string_view expected_type,
                                         uint64_t expected_size) {
    auto read = read_content_headers(headers);
    if (!read) return read.error();
    if (status == 404 || status == 410) return ContentError::NotFound;
    if (status != 200) return ContentError::Invalid;
    if (!read->type || *read->type != expected_type) return ContentError::Invalid;
    if (!identity_encoding(read->encoding)) return ContentError::Invalid;
    if (read->length) {
        const auto length = parse_content_length(*read->length);
        // An unreadable length and a wrong one share a code, so "+100" against 100 also ends here.
        if (!length || *length != expected_size) return ContentError::Integrity;
    }
    return Ok{};
}

ContentResult<std::optional<uint64_t>> check_releases_response(int status, const HttpHeaders& headers) {
    if (status != 200) return ContentError::Invalid;
    auto read = read_content_headers(headers);
    if (!read) return read.error();
    if (!read->type || (*read->type != "application/json" && *read->type != "application/json; charset=utf-8"))
        return ContentError::Invalid;
    if (!identity_encoding(read->encoding)) return ContentError::Invalid;
    // Success without a number: the caller learns that no length was announced and has no size to
    // count on.
    if (!read->length) return std::optional<uint64_t>();
    const std::string& text = *read->length;
    // The digits are checked before parsing so that a parse failure below can only mean a number
    // past 64 bits. "99999999999999999999" therefore gives Limit, while "+5" stops here as
    // Invalid.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return ContentError::Invalid;
    const auto length = parse_content_length(text);
    if (!length || *length > kMaxReleasesAnswerBytes) return ContentError::Limit;
    return std::optional<uint64_t>(*length);
}

}  // namespace qz::content
