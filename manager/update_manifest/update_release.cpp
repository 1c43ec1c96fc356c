#include "manager/update_manifest/update_release.h"

#include "manager/release_content/content_text.h"

namespace qz::update {

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    ReleaseVersion version{};
    size_t part = 0, start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '.') continue;
        if (part == 3) return std::nullopt;
        const std::string_view run = text.substr(start, i - start);
        if (run.size() > 1 && run[0] == '0') return std::nullopt;
        const auto value = content::parse_decimal_u64(run);
        if (!value) return std::nullopt;
        version[part++] = *value;
        start = i + 1;
    }
    if (part != 3) return std::nullopt;
    return version;
}

std::optional<std::string> validate_release_notes_text(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > 8192 || !content::free_of_controls(text) || content::unicode_trim(text).empty())
        return std::nullopt;
    return text;
}

bool release_is_newer(const UpdateRelease& release, std::string_view other_version, bool other_has_revision,
                      uint64_t other_revision) {
    const auto mine = parse_release_version(release.version);
    const auto other = parse_release_version(other_version);
    if (!mine || !other) return false;
    if (*mine != *other) return *mine > *other;
    return other_has_revision && release.buildRevision && other_revision < *release.buildRevision;
}

bool same_release(const UpdateRelease& a, const UpdateRelease& b) {
    return a.version == b.version && a.buildRevision == b.buildRevision && a.fileId == b.fileId &&
           a.fileName == b.fileName && a.sha256 == b.sha256 && a.sizeBytes == b.sizeBytes &&
           a.publishedAt == b.publishedAt;
}

content::ContentResult<content::ReleaseBinding> release_binding(const UpdateRelease& release) {
    Json j = Json::object();
    j["productId"] = "rivu";
    j["platform"] = "windows";
    j["architecture"] = "x64";
    j["version"] = release.version;
    j["fileId"] = release.fileId;
    j["sha256"] = release.sha256;
    j["sizeBytes"] = release.sizeBytes;
    if (release.buildRevision) j["buildRevision"] = *release.buildRevision;
    return content::validate_release_binding(j);
}

}  // namespace qz::update
