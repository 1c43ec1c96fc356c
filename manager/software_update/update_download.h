#pragma once
// The installer's download: from the downloads host into a new file of the
// "updates" folder, named by a fresh UUID and the release's file name,
// through one 64 KiB buffer whatever its size, counting the bytes against
// sizeBytes and hashing them chunk by chunk. A failure deletes the file.
#include "manager/software_update/update_work.h"

#include <string>

namespace qz::update {

inline constexpr size_t kInstallerChunk = 65'536;

// "https://<downloads host>/releases/rivu/<fileId>/<fileName>".
std::string installer_url(const manager::ReleaseHosts& hosts, const UpdateRelease& release);

// A version 4 UUID in lower-case hyphenated text, from libsodium's random
// source.
std::string random_uuid();

// The announced length of an installer answer: none, or UPDATE_NETWORK_FAILED
// when it is repeated, malformed or not `size`.
std::optional<UpdateError> check_installer_length(const content::HttpHeaders& headers, uint64_t size);

// `run_update_download`: the update status with phase "ready", or a code.
UpdateResult<OrderedJson> run_update_download(UpdateState& state, const UpdateWork& work, const std::string& file_id,
                                              const std::wstring& updates_folder);

}  // namespace qz::update
