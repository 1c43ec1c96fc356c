#include "manager/update_manifest/update_error.h"

namespace qz::update {

std::string_view update_error_text(UpdateError error) {
    switch (error) {
        case UpdateError::Unavailable: return "UPDATE_UNAVAILABLE";
        case UpdateError::InProgress: return "UPDATE_IN_PROGRESS";
        case UpdateError::NetworkFailed: return "UPDATE_NETWORK_FAILED";
        case UpdateError::ManifestInvalid: return "UPDATE_MANIFEST_INVALID";
        case UpdateError::NotPublished: return "UPDATE_NOT_PUBLISHED";
        case UpdateError::ReleaseChanged: return "UPDATE_RELEASE_CHANGED";
        case UpdateError::CheckFirst: return "UPDATE_CHECK_FIRST";
        case UpdateError::DownloadFirst: return "UPDATE_DOWNLOAD_FIRST";
        case UpdateError::HashMismatch: return "UPDATE_HASH_MISMATCH";
        case UpdateError::CacheFailed: return "UPDATE_CACHE_FAILED";
        case UpdateError::CamerasBusy: return "UPDATE_CAMERAS_BUSY";
        case UpdateError::InstallCancelled: return "UPDATE_INSTALL_CANCELLED";
        case UpdateError::Cancelled: return "UPDATE_CANCELLED";
    }
    return "UPDATE_UNAVAILABLE";
}

}  // namespace qz::update
