// qz_admin: enable, rename and sync the cameras; answers a Windows error code.
#include "native/admin/admin_codes.h"
#include "native/admin/camera_admin.h"
#include "native/api/export_barrier.h"
#include "native/include/qzvcam_native.h"

extern "C" uint32_t qz_admin(uint32_t op, uint32_t instance, int32_t flag, const wchar_t* name) {
    return qz::api::guarded(qz::admin::kGenFailure,
                            [&] { return qz::admin::administer_cameras(op, instance, flag, name); });
}
