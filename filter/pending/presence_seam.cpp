// STAND-IN until the machine-presence module lands.
#include "filter/pending/presence_seam.h"


namespace qz {

// Fails for an index above 3 or a zero limit and then leaves the earlier state as it was; the role
// is ignored.
PresenceResult MachinePresence::register_presence(PresenceRole, uint32_t index, uint32_t limit) {
    if (index > 3 || limit == 0) return PresenceResult::Failed;
    registered_ = true;
    status_ = L"registered";
    return PresenceResult::Registered;
}

void MachinePresence::close_presence_markers() noexcept { registered_ = false; }

}  // namespace qz
