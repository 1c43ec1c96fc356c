#include "manager/software_update/update_download.h"

#include "manager/release_content/blob_cache/cache_paths.h"
#include "manager/release_content/http/http_headers.h"
#include "manager/release_content/http/response_rules.h"
#include "manager/release_content/sha256.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace qz::update {

namespace {

using content::FsStatus;
using content::OpenMode;

// The connection and every read wait at most the update client's time-out;
// the whole transfer is not bounded by it (a large installer on a slow
// line), its progress shows.
constexpr std::chrono::milliseconds kTransferLimit = std::chrono::hours(24);

// File names are ASCII by the manifest's rules.
std::wstring ascii_wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// The folder and every missing parent; false when one cannot be made or is
// not a folder.
bool make_folders(content::CacheFileSystem& files, const std::wstring& folder) {
    const auto split = content::split_absolute_path(folder);
    if (!split || split->parentStep || split->components.empty()) return false;
    std::wstring path = split->root;
    for (const std::wstring& component : split->components) {
        path = path == split->root ? path + component : content::join_path(path, component);
        const auto facts = files.path_facts(path);
        if (facts) {
            if (!facts->directory) return false;
            continue;
        }
        if (facts.error() != FsStatus::NotFound) return false;
        const FsStatus made = files.create_directory(path);
        if (made != FsStatus::Ok && made != FsStatus::Exists) return false;
    }
    return true;
}

// Steps 8 to 12 of the download: the file at `path` written, flushed and
// verified, the state "ready" on success. The file is closed on return.
std::optional<UpdateError> transfer(UpdateState& state, const UpdateWork& work, const UpdateRelease& release,
                                    const std::wstring& folder, const std::wstring& path) {
    content::CacheFileSystem& files = *work.files;
    if (!make_folders(files, folder)) return UpdateError::CacheFailed;
    auto opened = files.open(path, OpenMode::NewPart);
    if (!opened) return UpdateError::CacheFailed;
    content::CacheFile& file = **opened;

    const auto span = work.check.settings.timeouts.updateRequest;
    auto response = work.check.http.get({installer_url(work.check.settings.hosts, release), "*/*"},
                                        content::HttpTimeouts{span, span, kTransferLimit});
    if (!response || response->status < 200 || response->status > 299) return UpdateError::NetworkFailed;
    if (const auto refused = check_installer_length(response->headers, release.sizeBytes)) return *refused;

    std::vector<char> buffer(kInstallerChunk);
    content::Sha256 digest;
    uint64_t total = 0;
    for (;;) {
        if (state.cancelRequested.load()) return UpdateError::Cancelled;
        const content::BodyRead got = response->body->read(buffer.data(), buffer.size());
        if (got.failure) return UpdateError::NetworkFailed;
        if (got.count == 0) break;
        total += got.count;
        if (total > release.sizeBytes) return UpdateError::HashMismatch;
        if (file.write(buffer.data(), got.count) != FsStatus::Ok) return UpdateError::CacheFailed;
        digest.update(buffer.data(), got.count);
        auto m = state.lock();
        if (!m) return UpdateError::Unavailable;
        (*m)->downloaded = total;
    }
    if (file.flush() != FsStatus::Ok) return UpdateError::CacheFailed;
    if (total != release.sizeBytes || digest.finish_hex() != release.sha256) return UpdateError::HashMismatch;
    auto m = state.lock();
    if (!m) return UpdateError::Unavailable;
    (*m)->phase = UpdatePhase::Ready;
    (*m)->installerPath = path;
    return std::nullopt;
}

}  // namespace

std::string installer_url(const manager::ReleaseHosts& hosts, const UpdateRelease& release) {
    return "https://" + hosts.downloadsHost + "/releases/rivu/" + release.fileId + "/" + release.fileName;
}

std::string random_uuid() {
    content::sodium_ready();
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::optional<UpdateError> check_installer_length(const content::HttpHeaders& headers, uint64_t size) {
    const auto value = content::single_header_value(headers, "Content-Length");
    if (!value) return UpdateError::NetworkFailed;
    if (!*value) return std::nullopt;
    const auto length = content::parse_content_length(**value);
    if (!length || *length != size) return UpdateError::NetworkFailed;
    return std::nullopt;
}

UpdateResult<OrderedJson> run_update_download(UpdateState& state, const UpdateWork& work, const std::string& file_id,
                                              const std::wstring& updates_folder) {
    std::unique_lock operation(state.operationLock, std::try_to_lock);
    if (!operation.owns_lock()) return UpdateError::InProgress;
    if (const auto busy = ensure_cameras_idle(work.usage)) return *busy;
    const auto release = release_for_file(state, file_id, work.check.settings.running);
    if (!release) return release.error();
    if (const auto changed = recheck_release(work.check, *release)) return *changed;
    state.cancelRequested.store(false);
    {
        auto m = state.lock();
        if (!m) return UpdateError::Unavailable;
        (*m)->phase = UpdatePhase::Downloading;
        (*m)->downloaded = 0;
        (*m)->installerPath.reset();
    }
    const std::wstring path = content::join_path(updates_folder, ascii_wide(random_uuid() + "-" + release->fileName));
    if (const auto failed = transfer(state, work, *release, updates_folder, path)) {
        work.files->delete_file(path);  // a failure to delete is ignored
        auto m = state.lock();
        if (!m) return UpdateError::Unavailable;
        (*m)->phase = UpdatePhase::Idle;
        return *failed;
    }
    return read_update_status(state, work.check.settings.running);
}

}  // namespace qz::update
