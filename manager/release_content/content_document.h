#pragma once
// One downloaded release-content document: checked against its catalog
// entry (length, SHA-256) and the release it must describe, then read as
// the closed document format with its media resources and block tree.
#include "manager/release_content/content_catalog.h"
#include "manager/release_content/content_error.h"
#include "manager/release_content/media_resource.h"
#include "manager/release_content/release_binding.h"
#include "manager/release_settings/release_settings.h"

#include <map>
#include <string>
#include <string_view>

namespace qz::content {

struct ContentDocument {
    Json document;                                                // the parsed JSON as received
    std::string plainText;                                        // the blocks' plain text
    std::map<std::string, MediaResource, std::less<>> resources;  // by id
};

inline constexpr size_t kMaxDocumentBytes = 65'536;

ContentResult<ContentDocument> validate_release_content_document(std::string_view bytes, const ContentEntry& entry,
                                                                 const ReleaseBinding& expected,
                                                                 const manager::ReleaseHosts& hosts);

}  // namespace qz::content
