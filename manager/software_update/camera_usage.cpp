#include "manager/software_update/camera_usage.h"

namespace qz::update {

std::optional<UpdateError> ensure_cameras_idle(const UsageQuery& usage) {
    for (uint32_t camera = 0; camera < kCameraCount; ++camera) {
        CameraUsage u;
        if (!usage(camera, u) || u.producer != 0 || u.consumer != 0 || u.busy != 0) return UpdateError::CamerasBusy;
    }
    return std::nullopt;
}

}  // namespace qz::update
