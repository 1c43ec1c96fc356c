#pragma once
// The release file record that a content document is bound to: which
// product, platform, architecture, version and installer file it describes.
#include "manager/release_content/content_error.h"
#include "manager/release_content/json_rules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::content {

struct ReleaseBinding {
    std::string productId;
    std::string platform;
    std::string architecture;
    std::string version;
    std::optional<uint64_t> buildRevision;
    std::string fileId;
    std::string sha256;
    uint64_t sizeBytes = 0;

    friend bool operator==(const ReleaseBinding&, const ReleaseBinding&) = default;
};

// A version text: 1 to 80 bytes; three runs of digits separated by ".",
// an optional "-" pre-release and an optional "+" build text.
bool is_binding_version(std::string_view text);

ContentResult<ReleaseBinding> validate_release_binding(const Json& value);

// The binding as its JSON object (members in the order of the record).
nlohmann::ordered_json binding_to_json(const ReleaseBinding& binding);

}  // namespace qz::content
