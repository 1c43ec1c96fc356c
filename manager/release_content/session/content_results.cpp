/*
 * Turns the outcome of an open, or a loaded medium's token, into the JSON handed to the page.
 * Optional parts are left out rather than written as null, while the release notes are written
 * even when empty.
 */
#include "manager/release_content/session/content_results.h"

namespace qz::content {

OrderedJson content_session_json(const OpenedContent& o) {
    OrderedJson j = OrderedJson::object();
    if (o.sessionId) {
        j["sessionId"] = *o.sessionId;
        if (o.document) j["document"] = OrderedJson(*o.document);
        if (o.binding) j["binding"] = binding_to_json(*o.binding);
    }
    OrderedJson notes = OrderedJson::object();
    for (const auto& [locale, text] : o.releaseNotes) notes[locale] = text;
    j["releaseNotes"] = std::move(notes);
    // With a session the document's language wins: a document in "en" beside notes in "zh-CN"
    // reports "en". Without one, the notes' language is used, if any matched.
    const auto& displayed = o.sessionId ? o.documentLocale : o.notesLocale;
    if (displayed) j["displayedLocale"] = *displayed;
    if (o.errorCode) j["errorCode"] = std::string(content_error_text(*o.errorCode));
    return j;
}

std::string release_media_url(const std::string& session_id, const std::string& token) {
    return "http://release-media.localhost/" + session_id + "/" + token;
}

OrderedJson content_resource_json(const std::string& session_id, const std::string& token) {
    OrderedJson j = OrderedJson::object();
    j["token"] = token;
    j["url"] = release_media_url(session_id, token);
    return j;
}

}  // namespace qz::content
