#pragma once
// The release-content catalog that a signed update manifest carries, and
// its entries: one document per language, named by content id, revision,
// locale and SHA-256 on the API host.
#include "manager/release_content/content_error.h"
#include "manager/release_content/json_rules.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qz::content {

struct ContentEntry {
    std::string profile;
    std::string contentId;
    uint64_t revision = 0;
    std::string locale;
    std::string url;
    std::string sha256;
    uint64_t sizeBytes = 0;

    friend bool operator==(const ContentEntry&, const ContentEntry&) = default;
};

struct ContentCatalog {
    std::string profile;
    std::string defaultLocale;
    std::map<std::string, ContentEntry> documents;  // by locale
};

// Document URLs name `api_host`.
ContentResult<ContentEntry> parse_release_content_entry(const Json& value, std::string_view api_host);
ContentResult<ContentCatalog> parse_release_content_catalog(const Json& value, std::string_view api_host);

// The entry as its JSON object.
Json entry_to_json(const ContentEntry& entry);

}  // namespace qz::content
