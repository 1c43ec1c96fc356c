#pragma once
// The manager's deployment values for release content and updates: the
// release service's hosts, the manifest's trust anchors, the running
// version, the folders and every time-out. The shipped build carries
// shipped_release_settings(); the Wine test build reads overrides from the
// JSON file that QZ_MANAGER_RELEASE_SETTINGS names (release_settings_source.h).
// Plain values: copy freely, read from any thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::manager {

// Where release content and installers may come from. A host is a DNS name
// with an optional ":port"; the URL rules compare "https://" + host exactly.
struct ReleaseHosts {
    std::string apiHost;
    std::string downloadsHost;
    // The https origin of the maker's product website followed by "/".
    std::string productWebsitePrefix;
};

// What a signed update manifest is checked against.
struct ManifestTrust {
    std::string keyId;     // the protected header's "kid"
    std::string audience;  // the claims' "aud"
    // The Ed25519 public key as a PEM public-key block.
    std::string verificationKeyPem;
};

struct RunningRelease {
    std::string version;
    uint64_t revision = 0;
};

// Empty: the named folder ("release-content", "updates") in the manager's
// local data folder.
struct ReleaseFolders {
    std::string releaseContent;
    std::string updates;
};

struct ReleaseTimeouts {
    using ms = std::chrono::milliseconds;
    ms connect{10'000};
    ms read{10'000};
    ms request{180'000};
    ms releasesFetch{15'000};
    ms documentFetch{30'000};
    ms open{45'000};
    ms load{180'000};
    ms busyRetry{25};
    ms updateRequest{300'000};
};

struct ReleaseSettings {
    ReleaseHosts hosts;
    ManifestTrust trust;
    RunningRelease running;
    ReleaseFolders folders;
    ReleaseTimeouts timeouts;
};

// The values the shipped manager is built with.
const ReleaseSettings& shipped_release_settings();

// Applies the members of a JSON object (UTF-8 text) to `settings`; members
// left out keep their values. Keys: "apiHost", "downloadsHost",
// "productWebsitePrefix", "keyId", "audience", "verificationKey",
// "runningVersion", "runningRevision", "releaseContentFolder",
// "updatesFolder" (texts; the revision an unsigned integer) and the
// time-outs in milliseconds "connectTimeoutMs", "readTimeoutMs",
// "requestTimeoutMs", "releasesFetchDeadlineMs", "documentFetchDeadlineMs",
// "openDeadlineMs", "loadDeadlineMs", "busyRetryMs",
// "updateRequestTimeoutMs". Returns an English error text, and leaves
// `settings` unchanged, for anything else (a typo must not go unnoticed).
std::optional<std::string> apply_release_settings_json(std::string_view json, ReleaseSettings& settings);

}  // namespace qz::manager
