#pragma once
// The release-content codes: what every release-content function answers
// on failure, and the front end's rejection texts ("CONTENT_FORMAT", ...).
#include "manager/release_content/result.h"

#include <string_view>

namespace qz::content {

enum class ContentError {
    Unavailable,
    Invalid,
    Cancelled,
    Expired,
    Busy,
    Limit,
    Cache,
    Timeout,
    ReleaseChanged,
    Network,
    NotPublished,
    NotFound,
    Integrity,
    Format,
};

// The code's text, e.g. "CONTENT_INTEGRITY".
std::string_view content_error_text(ContentError error);

template <class T>
using ContentResult = Result<T, ContentError>;

}  // namespace qz::content
