#pragma once
// A Wine test's side of the local release service (release_service.py,
// started beside the test by run-with-release-service.sh): its ports and
// trust anchors from service.json, the scenario the test writes, the
// request log the test reads, and release settings that point a manager
// at it. The state folder is the Linux one that QZ_RELEASE_SERVICE names,
// reached through Wine's drive Z:.
#include "manager/release_settings/release_settings.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace qz::manager::test {

using Json = nlohmann::json;

class ReleaseService {
public:
    // The service this test run started; throws when there is none.
    static ReleaseService from_environment();

    // "localhost:<port>" of each endpoint.
    std::string api_host() const { return host(apiPort_); }
    std::string downloads_host() const { return host(downloadsPort_); }
    std::string wrong_name_host() const { return host(wrongNamePort_); }
    std::string untrusted_host() const { return host(untrustedPort_); }

    // Replaces the scenario (read by the service at every request).
    void write_scenario(const Json& scenario) const;
    // Every request logged so far, oldest first.
    std::vector<Json> requests() const;
    // The requests whose target contains `part`.
    size_t count_requests(const std::string& part) const;

    // The manager's release settings for this service: its hosts and keys,
    // running version 1.2.9 revision 1, `cache_folder` (Windows path) and
    // time-outs short enough for tests.
    ReleaseSettings settings(const std::wstring& cache_folder = {}) const;
    // The same as the JSON text of QZ_MANAGER_RELEASE_SETTINGS's file.
    Json settings_json(const std::wstring& cache_folder = {}) const;

    const std::wstring& folder() const { return folder_; }

private:
    static std::string host(int port) { return "localhost:" + std::to_string(port); }

    std::wstring folder_;  // Windows path of the state folder
    int apiPort_ = 0, downloadsPort_ = 0, wrongNamePort_ = 0, untrustedPort_ = 0;
    std::string keyId_, audience_, verificationKey_;
};

// A scenario's release with a content catalog of both languages and the
// media a document shows: two pictures, a poster and a video.
struct StandardMedia {
    std::string image = "0a0a0a0a-0000-4000-8000-000000000001";
    std::string poster = "0c0c0c0c-0000-4000-8000-000000000003";
    std::string video = "0b0b0b0b-0000-4000-8000-000000000002";
    std::string second = "0d0d0d0d-0000-4000-8000-000000000004";
};
Json standard_scenario(uint64_t video_bytes = 6'000'000);

inline constexpr char kStandardFileId[] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
inline constexpr char kStandardContentId[] = "11111111-2222-4333-8444-555555555555";

}  // namespace qz::manager::test
