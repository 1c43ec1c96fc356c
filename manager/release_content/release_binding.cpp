/*
 * Checks a release file record in JSON, turns it into a ReleaseBinding and writes such a binding
 * back as JSON. Validation refuses at the first broken rule with the Format code, and the version
 * text has a small parser of its own. The writer does no checks, so it gives out whatever the
 * binding holds.
 */
#include "manager/release_content/release_binding.h"

#include <algorithm>

namespace qz::content {

namespace {

constexpr ContentError kFormat = ContentError::Format;
// The largest integer up to which a double holds every whole number exactly.
constexpr uint64_t kMaxSafeInteger = 9'007'199'254'740'991;  // 2^53 - 1

// Compares against ASCII ranges, so the locale has no say. Dots and dashes may stand anywhere,
// even doubled, but a "+" is refused.
bool is_label_text(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
    });
}

bool is_digit_run(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_binding_version(std::string_view text) {
    if (text.empty() || text.size() > 80) return false;
    std::string_view core = text;
    // The build text is cut off before the pre-release. In "1.2.3-rc.1+5" this removes "5", then
    // "rc.1", and leaves "1.2.3"; cutting at the dash first would yield "rc.1+5", which
    // is_label_text refuses.
    if (const size_t plus = core.find('+'); plus != std::string_view::npos) {
        if (!is_label_text(core.substr(plus + 1))) return false;
        core = core.substr(0, plus);
    }
    if (const size_t dash = core.find('-'); dash != std::string_view::npos) {
        if (!is_label_text(core.substr(dash + 1))) return false;
        core = core.substr(0, dash);
    }
    for (int part = 0; part < 3; ++part) {
        const size_t dot = core.find('.');
        const std::string_view run = part < 2 ? core.substr(0, dot) : core;
        if (!is_digit_run(run)) return false;
        if (part < 2) {
            if (dot == std::string_view::npos) return false;
            core = core.substr(dot + 1);
        }
    }
    return true;
}

ContentResult<ReleaseBinding> validate_release_binding(const Json& value) {
    if (!check_allowed_keys(value,
                            {"productId", "platform", "architecture", "version", "fileId", "sha256", "sizeBytes"},
                            {"buildRevision"}))
        return kFormat;
    ReleaseBinding b;
    const std::string* product = text_member(value, "productId");
    const std::string* platform = text_member(value, "platform");
    const std::string* architecture = text_member(value, "architecture");
    const std::string* version = text_member(value, "version");
    const std::string* file_id = text_member(value, "fileId");
    const std::string* sha = text_member(value, "sha256");
    if (!product || !is_identifier(*product, 120)) return kFormat;
    if (!platform || !is_identifier(*platform, 32, /*first_letter=*/true)) return kFormat;
    if (!architecture || !is_identifier(*architecture, 32)) return kFormat;
    if (!version || !is_binding_version(*version)) return kFormat;
    if (const Json* revision = member(value, "buildRevision")) {
        b.buildRevision = bounded_integer(*revision, 0, kMaxSafeInteger);
        // Tests whether a number was accepted, not whether it is zero: revision 0 is valid. An
        // absent member leaves the field empty.
        if (!b.buildRevision) return kFormat;
    }
    if (!file_id || !is_lowercase_uuid(*file_id)) return kFormat;
    if (!sha || !is_lowercase_sha256(*sha)) return kFormat;
    const auto size = bounded_integer(value["sizeBytes"], 1, kMaxSafeInteger);
    if (!size) return kFormat;
    b.productId = *product;
    b.platform = *platform;
    b.architecture = *architecture;
    b.version = *version;
    b.fileId = *file_id;
    b.sha256 = *sha;
    b.sizeBytes = *size;
    return b;
}

nlohmann::ordered_json binding_to_json(const ReleaseBinding& b) {
    // ordered_json keeps insertion order, so the order of these statements is the order of the
    // output.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["productId"] = b.productId;
    j["platform"] = b.platform;
    j["architecture"] = b.architecture;
    j["version"] = b.version;
    // Left out when empty, not written as null.
    if (b.buildRevision) j["buildRevision"] = *b.buildRevision;
    j["fileId"] = b.fileId;
    j["sha256"] = b.sha256;
    j["sizeBytes"] = b.sizeBytes;
    return j;
}

}  // namespace qz::content
