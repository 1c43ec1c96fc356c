#pragma once
// The software-update codes: what every update function answers on
// failure, and the front end's rejection texts ("UPDATE_MANIFEST_INVALID", ...).
#include "manager/release_content/result.h"

#include <string_view>

namespace qz::update {

enum class UpdateError {
    Unavailable,
    InProgress,
    NetworkFailed,
    ManifestInvalid,
    NotPublished,
    ReleaseChanged,
    CheckFirst,
    DownloadFirst,
    HashMismatch,
    CacheFailed,
    CamerasBusy,
    InstallCancelled,
    Cancelled,
};

std::string_view update_error_text(UpdateError error);

template <class T>
using UpdateResult = content::Result<T, UpdateError>;

}  // namespace qz::update
