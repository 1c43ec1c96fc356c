// qz_admin: enable, rename and sync the cameras; answers a Windows error code.
#include "native/api/export_barrier.h"
#include "native/include/qzvcam_native.h"

namespace {

constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kGenFailure = 31;

}  // namespace

extern "C" uint32_t qz_admin(uint32_t op, uint32_t instance, int32_t flag, const wchar_t* name) {
    if (op > AdminOpSync) return kInvalidParameter;
    if (op != AdminOpSync && instance >= QZ_MAX_INSTANCES) return kInvalidParameter;
    if (op == AdminOpRename && !name) return kInvalidParameter;
    (void)flag;
    return qz::api::guarded(kGenFailure, [] { return kGenFailure; });
}
