#pragma once
// The administration's locks and in-use test over the instance channel's
// named objects:
//   "Global\QZLAB.QZVCAM.Management.v1"   the administration mutex (5000 ms,
//                                        default security)
//   each camera's "ManagementGate"        2000 ms
//   each camera's "ProducerLease"         0 ms, kept for the change
// A camera is in use when it has receivers or a producer in this session
// (receivers_present, producer_present) or a producer or receiver
// registered in the machine presence, of any session or user (looked up
// under the admission gate, 1000 ms; a gate not taken counts as in use).
#include "native/admin/admin_platform.h"

namespace qz::admin {

class WinAdminPlatform final : public AdminPlatform {
public:
    HoldPtr take_administration() override;
    HoldPtr take_management_gate(uint32_t camera) override;
    HoldPtr take_producer_lease(uint32_t camera) override;
    bool camera_in_use(uint32_t camera) override;
    bool same_name(std::u16string_view a, std::u16string_view b) override;
};

}  // namespace qz::admin
