/*
 * Answers whether an update may go ahead by counting live registrations in the machine presence.
 * check_update_admission first settles, by the mode, who holds the admission gate and then runs
 * scan_machine_presence, which tries every camera index and role for each process that has a
 * marker. The report's known flag is set as the last step, so an early return leaves an unknown
 * report.
 */
#include "probes/admission_check.h"

#include "channel/gates.h"
#include "channel/machine_presence.h"
#include "channel/object_names.h"

#include <windows.h>

namespace qz {

namespace {
constexpr uint64_t kMaxConsumersPerCamera = 5;
constexpr PresenceRole kRoles[] = {PresenceRole::Consumer, PresenceRole::Input};
}  // namespace

AdmissionReport scan_machine_presence() {
    AdmissionReport report;
    const bool complete = for_each_process([&](uint32_t pid) {
        switch (probe_marker(presence_process_marker_name(pid))) {
            case ObjectProbe::Missing: return true;
            case ObjectProbe::Error: return false;
            case ObjectProbe::Found: break;
        }
        for (uint32_t index = 0; index < kMaxInstances; ++index) {
            for (PresenceRole role : kRoles) {
                switch (inspect_presence_peer(role, index, pid)) {
                    case PeerState::Absent:
                    case PeerState::Ended: continue;
                    case PeerState::Vanished:  // the picture changed while it was taken
                    case PeerState::Uncertain: return false;
                    case PeerState::Live: break;
                }
                // The count is raised before it is compared: a fifth consumer of a camera still
                // counts, a sixth gives up the scan.
                CameraUse& use = report.cameras[index];
                if (role == PresenceRole::Input) {
                    use.inputActive = true;
                } else if (++use.consumers > kMaxConsumersPerCamera) {
                    return false;
                }
            }
        }
        return true;
    });
    LARGE_INTEGER frequency{}, counter{};
    // Counts gathered before a failure are dropped, so a partial scan can't pass for a complete
    // one.
    if (!complete || !QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0 ||
        !QueryPerformanceCounter(&counter))
        return {};
    report.known = true;
    return report;
}

AdmissionReport check_update_admission(GateMode mode) {
    if (mode == GateMode::Take) {
        AdmissionGateHolder gate = acquire_admission_gate(0);
        if (!gate.owned()) return {};
        return scan_machine_presence();  // the gate is released after the scan
    }
    UniqueHandle gate(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kAdmissionGateName));
    if (!gate) return {};
    const DWORD r = WaitForSingleObject(gate.get(), 0);
    // A timeout proves that another holder has the gate, the one case that is scanned.
    if (r == WAIT_TIMEOUT) return scan_machine_presence();
    // The wait that succeeded also took the mutex, so the holder is told that it owns it.
    const MutexHolder taken(std::move(gate), r == WAIT_OBJECT_0 || r == WAIT_ABANDONED);  // nobody held it
    return {};
}

}  // namespace qz
