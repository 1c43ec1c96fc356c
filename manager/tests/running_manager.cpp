/*
 * Starts a manager set up for the local release service and speaks to it as its page would. The
 * constructor writes the settings file, launches the process with the file's path in its
 * environment, connects the page client and waits for the window. Commands and media requests then
 * go through that client, so a test has to see ready() hold before it uses them.
 */
#include "manager/tests/running_manager.h"

#include "testkit/wait_until.h"

#include <objbase.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qz::manager::test {

namespace {
// The limit applies to the launch URL and to the window separately.
constexpr DWORD kStartMs = 30000;
}  // namespace

const ReleaseService& service() {
    static const ReleaseService s = ReleaseService::from_environment();
    return s;
}

// The masks set the version digit to 4 and the variant bits to binary 10, so a byte of 0xC5
// becomes 0x85. The buffer holds 36 characters and the terminator.
std::string new_uuid() {
    GUID g;
    CoCreateGuid(&g);
    char text[37];
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2,
                  static_cast<unsigned>((g.Data3 & 0x0FFF) | 0x4000), (g.Data4[0] & 0x3F) | 0x80, g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string read_file(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string error_of(const Json& value) { return value.is_object() ? value.value("error", "") : ""; }

RunningManager::RunningManager(Options options) {
    const std::wstring settings = fresh_folder(L"settings") + L"\\release-settings.json";
    Json values = service().settings_json(options.cache);
    // Applied second, so a test's own members win over the service's.
    values.update(options.settings);
    // The temporary stream closes at the end of the statement, before the manager starts and reads
    // the file.
    std::ofstream(std::filesystem::path(settings), std::ios::binary) << values.dump();
    ManagerLaunch::Options launchOptions;
    launchOptions.exe = options.exe;
    launchOptions.environment = std::move(options.environment);
    launchOptions.environment[L"QZ_MANAGER_RELEASE_SETTINGS"] = settings;
    launch = std::make_unique<ManagerLaunch>(std::move(launchOptions));
    const auto url = launch->launch_url(kStartMs);
    if (url) page = std::make_unique<PageClient>(*url);
    // The visibility subclass is installed once the window is shown.
    testkit::wait_until([] { return IsWindowVisible(find_main_window()) != FALSE; }, kStartMs);
}

// A missing reply and a refusal both become an "error" object; a success without a value becomes
// null.
Json RunningManager::call(const std::string& command, const Json& args, DWORD ms) {
    const auto reply = page->invoke(command, args, ms);
    if (!reply) return Json{{"error", "no reply"}};
    if (!reply->value("ok", false)) return Json{{"error", reply->value("error", "")}};
    return reply->contains("value") ? (*reply)["value"] : Json();
}

HttpAnswer RunningManager::media(const std::string& method, const std::string& url, const std::string& headers) {
    // The URL's host is not connected to; it travels in the Host header over the page's
    // connection.
    const std::string path = url.substr(std::string("http://release-media.localhost").size());
    return page->raw(method, path, "Host: release-media.localhost\r\n" + headers);
}

}  // namespace qz::manager::test
