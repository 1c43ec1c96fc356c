/*
 * Accepts a document only if its bytes match the catalog entry and its content matches both that
 * entry and the expected release. Length and hash are checked on the raw bytes before parsing, and
 * failures there give Integrity, not Format. Media resources are read before the blocks, because
 * the block walk looks up each reference among them.
 */
#include "manager/release_content/content_document.h"

#include "controlhost/json/json_document.h"
#include "manager/release_content/block_tree.h"
#include "manager/release_content/sha256.h"

namespace qz::content {

namespace {

constexpr ContentError kFormat = ContentError::Format;
constexpr uint64_t kMaxResourceBytes = 104'857'600;  // 100 MiB

}  // namespace

ContentResult<ContentDocument> validate_release_content_document(std::string_view bytes, const ContentEntry& entry,
                                                                 const ReleaseBinding& expected,
                                                                 const manager::ReleaseHosts& hosts) {
    // An over-long document is an integrity failure even when its entry
    // claims that length (which the entry rules refuse).
    if (bytes.size() > kMaxDocumentBytes) return ContentError::Integrity;
    // The entry goes through its JSON form so that one filled in by other code meets the same
    // rules, including the URL on the API host. Only the error is used.
    auto checked = parse_release_content_entry(entry_to_json(entry), hosts.apiHost);
    if (!checked) return checked.error();
    if (bytes.size() != entry.sizeBytes) return ContentError::Integrity;
    if (sha256_hex(bytes) != entry.sha256) return ContentError::Integrity;

    // A byte order mark is refused here; the parser would skip it.
    auto parsed = control::parse_json(bytes, control::BomRule::Refuse);
    if (!parsed) return kFormat;
    ContentDocument doc;
    doc.document = std::move(parsed->value);
    // This refers into doc.document, as do the string pointers below, so the JSON must be moved
    // into place first and stay unchanged.
    const Json& d = doc.document;
    if (!check_allowed_keys(
            d, {"schemaVersion", "profile", "contentId", "revision", "locale", "binding", "resources", "blocks"}))
        return kFormat;
    // An empty result also compares unequal to 1, so a value that is no integer is refused here
    // too.
    if (bounded_integer(d["schemaVersion"], 1, 1) != 1u) return kFormat;
    const std::string* profile = text_member(d, "profile");
    const std::string* content_id = text_member(d, "contentId");
    if (!profile || *profile != kContentProfile || !content_id || *content_id != entry.contentId) return kFormat;
    const auto revision = bounded_integer(d["revision"], 1, 2'147'483'647);
    if (!revision || *revision != entry.revision) return kFormat;
    const std::string* locale = text_member(d, "locale");
    if (!locale || *locale != entry.locale) return kFormat;

    auto binding = validate_release_binding(d["binding"]);
    if (!binding || !(*binding == expected)) return kFormat;

    const Json& resources = d["resources"];
    // At most nine resources can pass, which fits the block limits of eight image references and
    // one video. An empty array is allowed.
    if (!resources.is_array() || resources.size() >= 10) return kFormat;
    uint64_t total = 0;
    for (const Json& r : resources) {
        auto resource = validate_release_media(r, hosts.downloadsHost);
        if (!resource) return resource.error();
        total += resource->sizeBytes;
        // The id is copied so that the key does not depend on the resource being moved from.
        const std::string id = resource->id;
        if (!doc.resources.emplace(id, std::move(*resource)).second) return kFormat;
    }
    if (total > kMaxResourceBytes) return kFormat;

    const Json& blocks = d["blocks"];
    if (!blocks.is_array() || blocks.empty() || blocks.size() > 200) return kFormat;
    ValidationContext context;
    context.resources = &doc.resources;
    context.websitePrefix = hosts.productWebsitePrefix;
    auto texts = collect_block_texts(blocks, context);
    if (!texts) return texts.error();
    doc.plainText = document_plain_text(*texts);
    if (doc.plainText.empty() || doc.plainText.size() > 8192) return kFormat;
    // Used ids are recorded only after being found in doc.resources, so equal sizes mean that
    // every declared resource is referenced at least once.
    if (context.usedResources.size() != doc.resources.size()) return kFormat;
    return doc;
}

}  // namespace qz::content
