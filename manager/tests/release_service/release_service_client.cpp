/*
 * Finds the local release service, tells it how to behave and reads back what it was asked.
 * from_environment maps the Linux state folder to drive Z: and takes ports and keys from
 * service.json; the other methods work on that folder's files or on those values. Scenarios go out
 * through a file that is swapped in whole, and the request log is parsed anew at each call, so a
 * count is a snapshot. settings_json describes the service to a manager, and settings applies the
 * same text over the shipped settings in the calling process.
 */
#include "manager/tests/release_service/release_service_client.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qz::manager::test {

namespace {

std::wstring widen_ascii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A file that is missing gives an empty text. For the request log this means no requests yet; for
// service.json the parse then throws.
std::string read_file(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ReleaseService ReleaseService::from_environment() {
    wchar_t unix_path[4096];
    const DWORD n = GetEnvironmentVariableW(L"QZ_RELEASE_SERVICE", unix_path, 4096);
    // The call returns 0 for an unset variable and the needed size when the buffer is too small,
    // so both cases leave no usable path.
    if (n == 0 || n >= 4096)
        throw std::runtime_error("QZ_RELEASE_SERVICE is not set: run under run-with-release-service.sh");
    ReleaseService s;
    // Wine shows the Linux root as drive Z:, so "/tmp/state" becomes "Z:\tmp\state" after the
    // loop.
    s.folder_ = L"Z:" + std::wstring(unix_path, n);
    for (wchar_t& c : s.folder_)
        if (c == L'/') c = L'\\';
    // at() throws for an absent member, so an incomplete file fails here and not later as a
    // connection to port 0.
    const Json info = Json::parse(read_file(s.folder_ + L"\\service.json"));
    s.apiPort_ = info.at("apiPort").get<int>();
    s.downloadsPort_ = info.at("downloadsPort").get<int>();
    s.wrongNamePort_ = info.at("wrongNamePort").get<int>();
    s.untrustedPort_ = info.at("untrustedPort").get<int>();
    s.keyId_ = info.at("keyId").get<std::string>();
    s.audience_ = info.at("audience").get<std::string>();
    s.verificationKey_ = info.at("verificationKey").get<std::string>();
    return s;
}

void ReleaseService::write_scenario(const Json& scenario) const {
    // The text is written beside the target and then moved over it, so the service cannot read
    // half a scenario. The inner block closes the stream first: the text is flushed by then, and
    // Windows does not move a file that is open without delete sharing.
    const std::wstring target = folder_ + L"\\scenario.json", partial = target + L".partial";
    {
        std::ofstream out(std::filesystem::path(partial), std::ios::binary | std::ios::trunc);
        out << scenario.dump();
    }
    if (!MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::runtime_error("the scenario cannot be written: " + std::to_string(GetLastError()));
}

std::vector<Json> ReleaseService::requests() const {
    std::vector<Json> out;
    std::istringstream lines(read_file(folder_ + L"\\requests.log"));
    // The log may be read while the service is adding to it. A line that does not parse becomes a
    // discarded value instead of an exception, and count_requests passes over it because it is no
    // object.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(Json::parse(line, nullptr, false));
    return out;
}

size_t ReleaseService::count_requests(const std::string& part) const {
    size_t n = 0;
    for (const Json& r : requests())
        if (r.is_object() && r.value("target", std::string()).find(part) != std::string::npos) ++n;
    return n;
}

Json ReleaseService::settings_json(const std::wstring& cache_folder) const {
    Json j = {{"apiHost", api_host()},
              {"downloadsHost", downloads_host()},
              {"keyId", keyId_},
              {"audience", audience_},
              {"verificationKey", verificationKey_},
              {"runningVersion", "1.2.9"},
              {"runningRevision", 1},
              {"readTimeoutMs", 2000},
              {"connectTimeoutMs", 5000},
              {"requestTimeoutMs", 60000},
              {"busyRetryMs", 25}};
    // Without a folder the member is left out instead of being sent empty.
    if (!cache_folder.empty()) {
        std::string narrow;
        // Each wide character is cut to one byte, so the path has to be ASCII.
        for (const wchar_t c : cache_folder) narrow.push_back(static_cast<char>(c));
        j["releaseContentFolder"] = narrow;
    }
    return j;
}

ReleaseSettings ReleaseService::settings(const std::wstring& cache_folder) const {
    ReleaseSettings s = shipped_release_settings();
    if (auto refusal = apply_release_settings_json(settings_json(cache_folder).dump(), s))
        throw std::runtime_error(*refusal);
    return s;
}

// Version 1.3.0 lies above the 1.2.9 that settings_json gives as running, so an update check finds
// a newer release unless a test changes it.
Json standard_scenario(uint64_t video_bytes) {
    const StandardMedia m;
    return {{"release",
             {{"version", "1.3.0"},
              {"buildRevision", 2},
              {"fileId", kStandardFileId},
              {"notes", {{"zh-CN", "修复了若干问题。"}, {"en", "Fixes."}}},
              {"content", {{"contentId", kStandardContentId}, {"revision", 1}, {"defaultLocale", "zh-CN"}}}}},
            {"media",
             {{{"id", m.image}, {"kind", "image"}, {"size", 300'000}, {"seed", "image"}},
              {{"id", m.second}, {"kind", "image"}, {"size", 1'000}, {"seed", "second"}},
              {{"id", m.poster}, {"kind", "image"}, {"size", 500}, {"seed", "poster"}, {"poster", true}},
              {{"id", m.video}, {"kind", "video"}, {"size", video_bytes}, {"seed", "video"}}}}};
}

}  // namespace qz::manager::test
