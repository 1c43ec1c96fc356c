#pragma once
// The JSON results of the long commands, members in their fixed order.
#include "manager/release_content/json_rules.h"
#include "manager/release_content/release_binding.h"
#include "manager/release_content/session/content_commands.h"

#include <map>
#include <optional>
#include <string>

namespace qz::content {

// What an open settled on.
struct OpenedContent {
    std::optional<std::string> sessionId;  // with document, binding and documentLocale
    std::optional<Json> document;
    std::optional<ReleaseBinding> binding;
    std::optional<std::string> documentLocale;
    std::map<std::string, std::string> releaseNotes;
    std::optional<std::string> notesLocale;
    std::optional<ContentError> errorCode;
};

// `ContentSession`: "sessionId", "document", "binding" (only with a
// session), "releaseNotes", "displayedLocale", "errorCode".
OrderedJson content_session_json(const OpenedContent& opened);

// `ContentResource`: "token" and its URL.
OrderedJson content_resource_json(const std::string& session_id, const std::string& token);

// The URL of a loaded medium as the page addresses it.
std::string release_media_url(const std::string& session_id, const std::string& token);

}  // namespace qz::content
