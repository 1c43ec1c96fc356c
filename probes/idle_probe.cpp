/*
 * Waits for a process to end and then answers by exit code with the lowest camera index in use.
 * run_idle_probe checks the arguments before it waits and picks one of the two searches; only the
 * gated one takes management gates and looks at the producer lease.
 */
#include "probes/idle_probe.h"

#include "channel/channel_codes.h"
#include "channel/gates.h"
#include "channel/liveness.h"
#include "probes/probe_arguments.h"

#include <windows.h>

#include <array>

namespace qz {

namespace {
constexpr uint32_t kGateWaitMs = 250;
constexpr DWORD kProcessWaitMs = 20000;

bool camera_in_use(uint32_t index) { return receivers_present(index) || producer_present(index); }
}  // namespace

int find_busy_camera() {
    std::array<MutexHolder, kMaxInstances> gates;
    int result = kIdleExitIdle;
    for (uint32_t i = 0; i < kMaxInstances; ++i) {
        gates[i] = acquire_management_gate(i, kGateWaitMs);
        // A gate not obtained within the wait counts as busy, and the tests after it are skipped:
        // index 1 gives 10 + 1 = 11.
        if (!gates[i].owned() || camera_in_use(i) || producer_lease_held(i)) {
            result = kIdleExitBusyBase + int(i);
            break;
        }
    }
    for (MutexHolder& gate : gates) release_mutex_holder(gate);  // in index order, on every way out
    return result;
}

int find_busy_camera_reserved() {
    for (uint32_t i = 0; i < kMaxInstances; ++i)
        if (camera_in_use(i)) return kIdleExitBusyBase + int(i);
    return kIdleExitIdle;
}

int run_idle_probe(const std::vector<std::wstring>& args) {
    const auto parsed = parse_idle_probe_arguments(args);
    if (!parsed) return kIdleExitBadArguments;
    // A pid of 0 skips the wait and goes straight to the cameras.
    if (parsed->pid != 0) {
        UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, parsed->pid));
        if (process) {
            if (WaitForSingleObject(process.get(), kProcessWaitMs) != WAIT_OBJECT_0) return kIdleExitNoEnd;
        } else if (GetLastError() != ERROR_INVALID_PARAMETER) {  // ERROR_INVALID_PARAMETER: already gone
            return kIdleExitNoEnd;
        }
    }
    return parsed->reserved ? find_busy_camera_reserved() : find_busy_camera();
}

}  // namespace qz
