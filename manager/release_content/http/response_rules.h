#pragma once
// The status and header rules of release-content answers, applied before a
// body is read: documents and media (`check_content_response`) and the
// releases endpoint, whose answer the update check reads by the same rules.
#include "manager/release_content/http/http_response.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qz::content {

inline constexpr uint64_t kMaxReleasesAnswerBytes = 131'072;

// One or more ASCII digits and nothing else, fitting 64 bits.
std::optional<uint64_t> parse_content_length(std::string_view value);

// Documents and media: status 200 with exactly `expected_type`, no content
// encoding but "identity", and a length that, when given, is
// `expected_size` (else CONTENT_INTEGRITY); 404 and 410 give
// CONTENT_NOT_FOUND, any other status CONTENT_INVALID. Header reading
// errors come first, before the status.
ContentResult<Ok> check_content_response(int status, const HttpHeaders& headers, std::string_view expected_type,
                                         uint64_t expected_size);

// The releases endpoint: status 200 with "application/json" or
// "application/json; charset=utf-8", no content encoding but "identity";
// the announced length, when given (CONTENT_INVALID for an empty or
// non-digit value, CONTENT_LIMIT above 131,072 bytes or 64 bits).
ContentResult<std::optional<uint64_t>> check_releases_response(int status, const HttpHeaders& headers);

}  // namespace qz::content
