#include "manager/update_manifest/windows_release.h"

#include "manager/release_content/content_catalog.h"

#include <algorithm>
#include <cctype>

namespace qz::update {

namespace {

constexpr UpdateError kInvalid = UpdateError::ManifestInvalid;
constexpr uint64_t kMaxBuildRevision = 9'007'199'254'740'992;  // 2^53, exclusive
constexpr uint64_t kMaxInstallerBytes = 2'147'483'648;         // 2^31

using content::is_hyphenated_uuid;
using content::member;
using content::text_member;

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool all_hex(std::string_view s) { return std::all_of(s.begin(), s.end(), is_hex); }

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool text_is(const Json& object, std::string_view key, std::string_view expected) {
    const std::string* t = text_member(object, key);
    return t && *t == expected;
}

bool bool_is(const Json& object, std::string_view key, bool expected) {
    const Json* v = member(object, key);
    return v && v->is_boolean() && v->get<bool>() == expected;
}

const Json* unsigned_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v && v->is_number_unsigned() ? v : nullptr;
}

bool valid_installer(const Json* installer) {
    return installer && installer->is_object() && text_is(*installer, "type", "INNO_SETUP") &&
           text_is(*installer, "appId", "{C56548CE-C6DE-4CBB-B0DB-D6E1472AECBE}") &&
           text_is(*installer, "scope", "MACHINE") && bool_is(*installer, "requiresElevation", true) &&
           text_is(*installer, "executableRelativePath", "manager\\QZVCAMManager.exe") &&
           text_is(*installer, "upgradeBehavior", "SAME_APP_ID_IN_PLACE");
}

bool valid_signature_exception(const Json* exception, const UpdateRelease& r) {
    if (!exception || !exception->is_object()) return false;
    const Json& e = *exception;
    if (!text_is(e, "kind", "HUMAN_APPROVED_UNSIGNED_ARTIFACT") || !text_is(e, "fileId", r.fileId)) return false;
    const std::string* sha = text_member(e, "sha256");
    if (!sha || lower(*sha) != r.sha256) return false;
    const Json* size = unsigned_member(e, "sizeBytes");
    if (!size || size->get<uint64_t>() != r.sizeBytes) return false;
    if (!text_is(e, "version", r.version) || !bool_is(e, "appliesToOtherArtifacts", false)) return false;
    const std::string* evidence = text_member(e, "approvalEvidence");
    return evidence && !evidence->empty() && evidence->size() <= 256;
}

bool valid_code_signature(const Json& w, const UpdateRelease& r) {
    const std::string* signature = text_member(w, "codeSignature");
    if (!signature) return false;
    if (*signature == "NOT_SIGNED") return valid_signature_exception(member(w, "signatureException"), r);
    if (*signature == "VALID") {
        const std::string* thumbprint = text_member(w, "signerThumbprint");
        return thumbprint && thumbprint->size() == 40 && all_hex(*thumbprint);
    }
    return false;
}

// "releaseNotes": 1 or 2 members, "zh-CN" or "en", each a notes text.
bool read_release_notes(const Json* notes, std::map<std::string, std::string>& out) {
    if (!notes) return true;
    if (!notes->is_object() || notes->empty() || notes->size() > 2) return false;
    for (const auto& item : notes->items()) {
        if (item.key() != "zh-CN" && item.key() != "en") return false;
        auto text = validate_release_notes_text(item.value());
        if (!text) return false;
        out.emplace(item.key(), std::move(*text));
    }
    return true;
}

}  // namespace

bool is_uuid_text(std::string_view text) {
    if (text.size() == 32) return all_hex(text);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') return is_hyphenated_uuid(text.substr(1, 36));
    constexpr std::string_view kUrn = "urn:uuid:";
    if (text.size() == kUrn.size() + 36 && text.substr(0, kUrn.size()) == kUrn)
        return is_hyphenated_uuid(text.substr(kUrn.size()));
    return is_hyphenated_uuid(text);
}

bool is_installer_file_name(std::string_view name, std::string_view version) {
    const std::string head = "QZ-RIVU-" + std::string(version) + "-Windows-Installer";
    if (name.size() < head.size() || name.substr(0, head.size()) != head) return false;
    std::string_view tail = name.substr(head.size());
    if (tail == ".exe") return true;
    constexpr std::string_view kRevision = "-r", kExe = ".exe";
    if (tail.size() <= kRevision.size() + kExe.size() || tail.substr(0, kRevision.size()) != kRevision ||
        tail.substr(tail.size() - kExe.size()) != kExe)
        return false;
    tail = tail.substr(kRevision.size(), tail.size() - kRevision.size() - kExe.size());
    return std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; });
}

UpdateResult<UpdateRelease> read_windows_release(const Json* windows, const manager::ReleaseHosts& hosts) {
    if (!windows || !windows->is_object() || !text_is(*windows, "status", "PUBLISHED"))
        return UpdateError::NotPublished;
    const Json& w = *windows;
    UpdateRelease r;

    const std::string* version = text_member(w, "version");
    if (!version || !parse_release_version(*version)) return kInvalid;
    r.version = *version;
    const std::string* file_name = text_member(w, "fileName");
    if (!file_name || !is_installer_file_name(*file_name, r.version)) return kInvalid;
    r.fileName = *file_name;
    if (const Json* revision = member(w, "buildRevision")) {
        if (!revision->is_number_unsigned() || revision->get<uint64_t>() >= kMaxBuildRevision) return kInvalid;
        r.buildRevision = revision->get<uint64_t>();
    }
    if (!read_release_notes(member(w, "releaseNotes"), r.releaseNotes)) return kInvalid;
    if (const Json* catalog = member(w, "releaseContent")) {
        if (content::parse_release_content_catalog(*catalog, hosts.apiHost)) r.releaseContent = *catalog;
    }
    const std::string* file_id = text_member(w, "fileId");
    const Json* size = unsigned_member(w, "sizeBytes");
    const std::string* sha = text_member(w, "sha256");
    const std::string* published = text_member(w, "publishedAt");
    if (!file_id || !size || !sha || !published) return kInvalid;
    r.fileId = *file_id;
    r.sizeBytes = size->get<uint64_t>();
    r.sha256 = lower(*sha);
    r.publishedAt = *published;

    if (!is_uuid_text(r.fileId) || r.fileName.size() > 180) return kInvalid;
    if (sha->size() != 64 || !all_hex(*sha)) return kInvalid;
    if (r.sizeBytes < 1 || r.sizeBytes > kMaxInstallerBytes) return kInvalid;
    if (r.publishedAt.size() < 20 || r.publishedAt.size() > 30 || r.publishedAt.back() != 'Z') return kInvalid;
    if (!text_is(w, "url", "https://" + hosts.downloadsHost + "/releases/rivu/" + r.fileId + "/" + r.fileName))
        return kInvalid;
    if (!text_is(w, "platform", "windows") || !text_is(w, "architecture", "x64") ||
        !bool_is(w, "anonymousDownload", true))
        return kInvalid;
    if (!valid_installer(member(w, "installer"))) return kInvalid;
    if (!valid_code_signature(w, r)) return kInvalid;
    return r;
}

}  // namespace qz::update
