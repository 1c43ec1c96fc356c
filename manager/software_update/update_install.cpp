#include "manager/software_update/update_install.h"

#include "manager/release_content/sha256.h"
#include "manager/software_update/update_download.h"

#include <vector>

namespace qz::update {

namespace {

using content::FsStatus;

std::string code(UpdateError error) { return std::string(update_error_text(error)); }

// The installer opened for reading with share read only and found to be the
// release's; none after a failure (the code in `failure`).
std::unique_ptr<content::CacheFile> open_verified(content::CacheFileSystem& files, const std::wstring& path,
                                                  const UpdateRelease& release, UpdateError& failure) {
    auto opened = files.open(path, content::OpenMode::ReadBlob);
    if (!opened) {
        failure = UpdateError::CacheFailed;
        return nullptr;
    }
    std::unique_ptr<content::CacheFile> file = std::move(*opened);
    const auto size = file->size();
    if (!size) {
        failure = UpdateError::CacheFailed;
        return nullptr;
    }
    if (*size != release.sizeBytes) {
        failure = UpdateError::HashMismatch;
        return nullptr;
    }
    std::vector<char> buffer(kInstallerChunk);
    content::Sha256 digest;
    for (;;) {
        const auto got = file->read(buffer.data(), buffer.size());
        if (!got) {
            failure = UpdateError::CacheFailed;
            return nullptr;
        }
        if (*got == 0) break;
        digest.update(buffer.data(), *got);
    }
    if (digest.finish_hex() != release.sha256) {
        failure = UpdateError::HashMismatch;
        return nullptr;
    }
    return file;
}

bool is_true(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool is_false(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && !it->get<bool>();
}

// The snapshot's answer allows the install: "ok" true, nothing running or
// pending.
bool host_idle(const Json& reply) {
    if (!reply.is_object() || !is_true(reply, "ok")) return false;
    const auto state = reply.find("state");
    return state != reply.end() && state->is_object() && is_false(*state, "mediaRunning") &&
           is_false(*state, "pending");
}

}  // namespace

std::wstring hand_off_parameters(uint32_t pid) {
    return L"/MANAGERUPDATE=1 /MANAGERPID=" + std::to_wstring(pid) +
           L" /NOCLOSEAPPLICATIONS /NORESTARTAPPLICATIONS /NORESTART";
}

InstallResult run_update_install(UpdateState& state, const UpdateWork& work, InstallPlatform& platform,
                                 const std::string& file_id, uintptr_t owner) {
    std::unique_lock operation(state.operationLock, std::try_to_lock);
    if (!operation.owns_lock()) return code(UpdateError::InProgress);
    const auto release = release_for_file(state, file_id, work.check.settings.running);
    if (!release) return code(release.error());
    if (const auto changed = recheck_release(work.check, *release)) return code(*changed);
    std::wstring path;
    {
        auto m = state.lock();
        if (!m) return code(UpdateError::Unavailable);
        if (!(*m)->installerPath) return code(UpdateError::DownloadFirst);
        path = *(*m)->installerPath;
    }
    UpdateError unusable = UpdateError::CacheFailed;
    // Held until the installer's start has returned.
    const std::unique_ptr<content::CacheFile> verified = open_verified(*work.files, path, *release, unusable);
    if (!verified) {
        auto m = state.lock();
        if (!m) return code(UpdateError::Unavailable);
        (*m)->installerPath.reset();
        (*m)->phase = UpdatePhase::Idle;
        (*m)->downloaded = 0;
        return code(unusable);
    }

    {
        const std::unique_ptr<HeldControl> control = platform.lock_control();
        if (!control) return code(UpdateError::Unavailable);
        const bool started = control->host_started();
        if (started) {
            const auto snapshot = control->exchange(Json{{"op", "snapshot"}});
            if (!snapshot) return snapshot.error();
            if (!host_idle(*snapshot)) return code(UpdateError::CamerasBusy);
        }
        if (const auto busy = ensure_cameras_idle(work.usage)) return code(*busy);
        if (platform.launch_elevated(owner, path, hand_off_parameters(platform.process_id())) <= 32)
            return code(UpdateError::InstallCancelled);
        if (started) {
            const auto shutdown = control->exchange(Json{{"op", "shutdown"}, {"stopMedia", true}});
            if (!shutdown) return shutdown.error();
            if (!shutdown->is_object() || !is_true(*shutdown, "ok")) return code(UpdateError::CamerasBusy);
        }
        control->mark_shut_down();
    }
    platform.exit_manager();
    return content::Ok{};
}

}  // namespace qz::update
