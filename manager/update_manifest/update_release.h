#pragma once
// The verified release record that a signed update manifest yields, and the
// operations on it that the update commands and release content share:
// version parsing and ordering, sameness and the derived release binding.
#include "manager/release_content/content_error.h"
#include "manager/release_content/json_rules.h"
#include "manager/release_content/release_binding.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qz::update {

using content::Json;

struct UpdateRelease {
    std::string version;
    std::optional<uint64_t> buildRevision;
    std::optional<uint64_t> expiresAt;  // the manifest's "exp", Unix seconds
    std::string fileId;
    std::string fileName;
    uint64_t sizeBytes = 0;
    std::string sha256;  // lower case
    std::string publishedAt;
    std::map<std::string, std::string> releaseNotes;  // by locale
    std::optional<Json> releaseContent;               // the catalog as received
};

using ReleaseVersion = std::array<uint64_t, 3>;

// At most 32 bytes, three "."-separated runs of digits without leading
// zeros (except "0"), each fitting 64 bits.
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// A JSON text of at most 8,192 bytes, not blank by Unicode's White_Space,
// free of U+007F and C0 controls other than tab, LF and CR; kept as received.
std::optional<std::string> validate_release_notes_text(const Json& value);

// Whether `release` is newer than the other version and revision.
bool release_is_newer(const UpdateRelease& release, std::string_view other_version, bool other_has_revision,
                      uint64_t other_revision);

// Equal version, buildRevision, fileId, fileName, sha256, sizeBytes and
// publishedAt (notes and content are not compared).
bool same_release(const UpdateRelease& a, const UpdateRelease& b);

// The release file record a content document must be bound to.
content::ContentResult<content::ReleaseBinding> release_binding(const UpdateRelease& release);

}  // namespace qz::update
