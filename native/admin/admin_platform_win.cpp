#include "native/admin/admin_platform_win.h"

#include "channel/gates.h"
#include "channel/liveness.h"
#include "channel/machine_presence.h"
#include "channel/object_names.h"

#include <windows.h>

namespace qz::admin {
namespace {

constexpr uint32_t kAdministrationWaitMs = 5000;
constexpr uint32_t kGateWaitMs = 2000;
constexpr uint32_t kAdmissionWaitMs = 1000;

class MutexHold final : public AdminPlatform::Hold {
public:
    explicit MutexHold(MutexHolder holder) : holder_(std::move(holder)) {}

private:
    MutexHolder holder_;
};

AdminPlatform::HoldPtr hold_if_owned(MutexHolder holder) {
    if (!holder.owned()) return nullptr;
    return std::make_unique<MutexHold>(std::move(holder));
}

}  // namespace

AdminPlatform::HoldPtr WinAdminPlatform::take_administration() {
    return hold_if_owned(acquire_named_mutex(kAdministrationMutexName, kAdministrationWaitMs));
}

AdminPlatform::HoldPtr WinAdminPlatform::take_management_gate(uint32_t camera) {
    return hold_if_owned(acquire_management_gate(camera, kGateWaitMs));
}

AdminPlatform::HoldPtr WinAdminPlatform::take_producer_lease(uint32_t camera) {
    return hold_if_owned(acquire_named_mutex(producer_lease_name(camera), 0));
}

bool WinAdminPlatform::camera_in_use(uint32_t camera) {
    if (receivers_present(camera) || producer_present(camera)) return true;
    const AdmissionGateHolder gate = acquire_admission_gate(kAdmissionWaitMs);
    return !gate.owned() || camera_registered_on_machine(camera);
}

bool WinAdminPlatform::same_name(std::u16string_view a, std::u16string_view b) {
    return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

}  // namespace qz::admin
