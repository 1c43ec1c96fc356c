/*
 * Maps a ContentError to its fixed upper-case text with one switch; the texts are string literals,
 * so the returned view stays valid for the whole run and needs no owner.
 */
#include "manager/release_content/content_error.h"

namespace qz::content {

std::string_view content_error_text(ContentError error) {
    switch (error) {
        case ContentError::Unavailable: return "CONTENT_UNAVAILABLE";
        case ContentError::Invalid: return "CONTENT_INVALID";
        case ContentError::Cancelled: return "CONTENT_CANCELLED";
        case ContentError::Expired: return "CONTENT_EXPIRED";
        case ContentError::Busy: return "CONTENT_BUSY";
        case ContentError::Limit: return "CONTENT_LIMIT";
        case ContentError::Cache: return "CONTENT_CACHE";
        case ContentError::Timeout: return "CONTENT_TIMEOUT";
        case ContentError::ReleaseChanged: return "CONTENT_RELEASE_CHANGED";
        case ContentError::Network: return "CONTENT_NETWORK";
        case ContentError::NotPublished: return "CONTENT_NOT_PUBLISHED";
        case ContentError::NotFound: return "CONTENT_NOT_FOUND";
        case ContentError::Integrity: return "CONTENT_INTEGRITY";
        case ContentError::Format: return "CONTENT_FORMAT";
    }
    // Reached when the value matches no enumerator, for instance an integer cast to ContentError.
    // The caller then still gets a usable text, the same one as for Unavailable.
    return "CONTENT_UNAVAILABLE";
}

}  // namespace qz::content
