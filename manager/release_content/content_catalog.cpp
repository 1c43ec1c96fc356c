/*
 * Turns catalog JSON into typed entries, refusing unknown keys and values out of range. The
 * catalog parser runs the entry parser on each document and then checks that the entries agree
 * with their keys and with one another. entry_to_json goes the other way, which lets an entry
 * already in memory be put through the same entry rules again.
 */
#include "manager/release_content/content_catalog.h"

namespace qz::content {

namespace {

constexpr ContentError kFormat = ContentError::Format;

}  // namespace

ContentResult<ContentEntry> parse_release_content_entry(const Json& value, std::string_view api_host) {
    if (!check_allowed_keys(value, {"profile", "contentId", "revision", "locale", "url", "sha256", "sizeBytes"}))
        return kFormat;
    const std::string* profile = text_member(value, "profile");
    if (!profile || *profile != kContentProfile) return kFormat;
    const std::string* content_id = text_member(value, "contentId");
    if (!content_id || !is_lowercase_uuid(*content_id)) return kFormat;
    const std::string* sha = text_member(value, "sha256");
    if (!sha || !is_lowercase_sha256(*sha)) return kFormat;
    const std::string* locale = text_member(value, "locale");
    if (!locale || !is_content_locale(*locale)) return kFormat;
    const auto revision = bounded_integer(value["revision"], 1, 2'147'483'647);
    if (!revision) return kFormat;
    // The URL is rebuilt from fields already checked and must match the given one exactly. Another
    // host, a query string or a revision written as "03" instead of "3" is therefore refused.
    const std::string url = "https://" + std::string(api_host) + "/v1/public/release-content/" + *content_id + "/" +
                            std::to_string(*revision) + "/" + *locale + "/" + *sha + ".json";
    const std::string* given_url = text_member(value, "url");
    if (!given_url || *given_url != url) return kFormat;
    const auto size = bounded_integer(value["sizeBytes"], 1, 65'536);
    if (!size) return kFormat;
    return ContentEntry{*profile, *content_id, *revision, *locale, url, *sha, *size};
}

ContentResult<ContentCatalog> parse_release_content_catalog(const Json& value, std::string_view api_host) {
    if (!check_allowed_keys(value, {"profile", "defaultLocale", "documents"})) return kFormat;
    const std::string* profile = text_member(value, "profile");
    if (!profile || *profile != kContentProfile) return kFormat;
    const std::string* default_locale = text_member(value, "defaultLocale");
    if (!default_locale || !is_content_locale(*default_locale)) return kFormat;
    const Json& documents = value["documents"];
    // Requiring the default language's document also rules out an empty catalog.
    if (!documents.is_object() || !documents.contains(*default_locale)) return kFormat;
    ContentCatalog catalog{*profile, *default_locale, {}};
    const ContentEntry* first = nullptr;
    for (const auto& item : documents.items()) {
        if (!is_content_locale(item.key())) return kFormat;
        auto entry = parse_release_content_entry(item.value(), api_host);
        if (!entry || entry->locale != item.key()) return kFormat;
        auto [it, inserted] = catalog.documents.emplace(item.key(), std::move(*entry));
        if (!inserted) return kFormat;
        // The pointer stays valid because inserting into a std::map does not move its elements.
        // The first entry is compared with itself; each later one must have the same content id
        // and revision, so one catalog cannot mix two revisions.
        if (!first) first = &it->second;
        if (it->second.contentId != first->contentId || it->second.revision != first->revision) return kFormat;
    }
    return catalog;
}

// Writes exactly the keys that parse_release_content_entry accepts. A field added to one must be
// added to the other, or entries stop passing when they are parsed again.
Json entry_to_json(const ContentEntry& e) {
    Json j = Json::object();
    j["profile"] = e.profile;
    j["contentId"] = e.contentId;
    j["revision"] = e.revision;
    j["locale"] = e.locale;
    j["url"] = e.url;
    j["sha256"] = e.sha256;
    j["sizeBytes"] = e.sizeBytes;
    return j;
}

}  // namespace qz::content
