/*
 * Holds the shipped release settings and lays JSON overrides over a caller's settings. A table
 * maps each JSON key to a small function that checks the value's type and writes one field.
 * apply_release_settings_json() runs these functions on a copy and hands the copy back only when
 * every member was accepted. The table and the shipped values are function-local statics, built
 * once on first use and then only read.
 */
#include "manager/release_settings/release_settings.h"

#include "controlhost/json/json_document.h"

#include <functional>
#include <map>

namespace qz::manager {

namespace {

// The manifest signing key's public half; its private half is the release
// service's and is kept nowhere in this tree.
constexpr char kShippedKeyPem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEA0/4h9/FzKdHgQVcel75XaC5ZfaqT62daNtFxBnJw1Uk=\n"
    "-----END PUBLIC KEY-----";

// Folders and time-outs are not set here, so they keep the initial values from the header: empty
// folder names and the default durations.
ReleaseSettings make_shipped() {
    ReleaseSettings s;
    s.hosts.apiHost = "api.qzlab.com.cn";
    s.hosts.downloadsHost = "downloads.qzlab.com.cn";
    s.hosts.productWebsitePrefix = "https://www.qzlab.com.cn/";
    s.trust.keyId = "rivu-manifest-2027-01";
    s.trust.audience = "rivu-desktop";
    s.trust.verificationKeyPem = kShippedKeyPem;
    s.running.version = "1.2.9";
    s.running.revision = 1;
    return s;
}

using control::Json;

// One reader per key; false when the value has the wrong type.
using Apply = std::function<bool(const Json&, ReleaseSettings&)>;

// Reaches a text field in two steps, through a pointer to the group and a pointer to the field in
// it. For "apiHost" these are ReleaseSettings::hosts and ReleaseHosts::apiHost, so the function
// writes s.hosts.apiHost. Only the type is checked: any string is accepted.
template <class Group>
Apply text_of(Group ReleaseSettings::*group, std::string Group::*field) {
    return [group, field](const Json& v, ReleaseSettings& s) {
        if (!v.is_string()) return false;
        (s.*group).*field = v.get<std::string>();
        return true;
    };
}

Apply millis(ReleaseTimeouts::ms ReleaseTimeouts::*field) {
    return [field](const Json& v, ReleaseSettings& s) {
        // A non-negative integer literal parses as unsigned, so 3000 and 0 pass, while -1 (signed)
        // and 1.5 (floating point) are refused before the conversion.
        if (!v.is_number_unsigned()) return false;
        s.timeouts.*field = ReleaseTimeouts::ms(v.get<uint64_t>());
        return true;
    };
}

// A key without a row here is reported as unknown, so a new settings field can be overridden only
// once it has its own row.
const std::map<std::string, Apply, std::less<>>& appliers() {
    static const std::map<std::string, Apply, std::less<>> table = {
        {"apiHost", text_of(&ReleaseSettings::hosts, &ReleaseHosts::apiHost)},
        {"downloadsHost", text_of(&ReleaseSettings::hosts, &ReleaseHosts::downloadsHost)},
        {"productWebsitePrefix", text_of(&ReleaseSettings::hosts, &ReleaseHosts::productWebsitePrefix)},
        {"keyId", text_of(&ReleaseSettings::trust, &ManifestTrust::keyId)},
        {"audience", text_of(&ReleaseSettings::trust, &ManifestTrust::audience)},
        {"verificationKey", text_of(&ReleaseSettings::trust, &ManifestTrust::verificationKeyPem)},
        {"runningVersion", text_of(&ReleaseSettings::running, &RunningRelease::version)},
        {"runningRevision",
         [](const Json& v, ReleaseSettings& s) {
             if (!v.is_number_unsigned()) return false;
             s.running.revision = v.get<uint64_t>();
             return true;
         }},
        {"releaseContentFolder", text_of(&ReleaseSettings::folders, &ReleaseFolders::releaseContent)},
        {"updatesFolder", text_of(&ReleaseSettings::folders, &ReleaseFolders::updates)},
        {"connectTimeoutMs", millis(&ReleaseTimeouts::connect)},
        {"readTimeoutMs", millis(&ReleaseTimeouts::read)},
        {"requestTimeoutMs", millis(&ReleaseTimeouts::request)},
        {"releasesFetchDeadlineMs", millis(&ReleaseTimeouts::releasesFetch)},
        {"documentFetchDeadlineMs", millis(&ReleaseTimeouts::documentFetch)},
        {"openDeadlineMs", millis(&ReleaseTimeouts::open)},
        {"loadDeadlineMs", millis(&ReleaseTimeouts::load)},
        {"busyRetryMs", millis(&ReleaseTimeouts::busyRetry)},
        {"updateRequestTimeoutMs", millis(&ReleaseTimeouts::updateRequest)},
    };
    return table;
}

}  // namespace

const ReleaseSettings& shipped_release_settings() {
    static const ReleaseSettings shipped = make_shipped();
    return shipped;
}

std::optional<std::string> apply_release_settings_json(std::string_view json, ReleaseSettings& settings) {
    const auto doc = control::parse_json(json, control::BomRule::Skip);
    if (!doc) return "the release settings are not JSON";
    if (!doc->value.is_object()) return "the release settings are not a JSON object";
    // The parsed object keeps one value per key, so the loop below could not notice a repeat; it
    // has to be asked of the document first.
    if (doc->has_repeated_key("")) return "the release settings repeat a key";
    // Work goes into a copy because a later member may be refused. With
    // {"apiHost":"a","apiHots":"b"} the first key is written to `next`, the second is unknown, and
    // the caller's settings stay as they were.
    ReleaseSettings next = settings;
    for (const auto& [key, value] : doc->value.items()) {
        const auto it = appliers().find(key);
        if (it == appliers().end()) return "unknown release setting \"" + key + "\"";
        if (!it->second(value, next)) return "release setting \"" + key + "\" has the wrong type";
    }
    // Reached only when every member was applied; an empty object gets here too and changes
    // nothing.
    settings = std::move(next);
    return std::nullopt;
}

}  // namespace qz::manager
