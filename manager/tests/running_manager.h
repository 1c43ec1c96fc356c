#pragma once
// A manager under Wine pointed at the test's local release service, and
// the scripted page that drives it: its release settings file (the
// service's, with the test's own members), its environment, window "main"
// shown.
// page_client.h first: Winsock's header wants to precede <windows.h>.
#include "manager/tests/page_client.h"
#include "manager/tests/manager_launch.h"
#include "manager/tests/release_service/release_service_client.h"

#include <map>
#include <memory>
#include <string>

namespace qz::manager::test {

// The service this test run started.
const ReleaseService& service();

std::string new_uuid();
std::wstring wide(const std::string& s);
std::string read_file(const std::wstring& path);
// The error text of a call's answer, empty for a value.
std::string error_of(const Json& value);

class RunningManager {
public:
    struct Options {
        std::wstring cache;                                // release content's folder
        Json settings = Json::object();                    // members over the service's settings
        std::map<std::wstring, std::wstring> environment;  // beside QZ_MANAGER_RELEASE_SETTINGS
        std::wstring exe;                                  // default: the tree's manager
    };
    explicit RunningManager(const std::wstring& cache) : RunningManager(Options{cache, Json::object(), {}, {}}) {}
    explicit RunningManager(Options options);

    bool ready() const { return page && page->connected(); }

    // The reply's value, or {"error": text}.
    Json call(const std::string& command, const Json& args = Json::object(), DWORD ms = 60000);

    std::string origin() const { return "http://" + page->host(); }

    // A request of the page's media elements, as a host mapping sends it.
    HttpAnswer media(const std::string& method, const std::string& url, const std::string& headers);

    std::unique_ptr<ManagerLaunch> launch;
    std::unique_ptr<PageClient> page;
};

}  // namespace qz::manager::test
