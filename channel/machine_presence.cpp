/*
 * Registers this process as a user of a camera through named events, and finds other registrants
 * by walking the machine's process list. A registration is three events: one names role, camera
 * and pid, one adds the process creation time, and one names the pid alone. Walkers probe the
 * pid-only event first and inspect a role only when it exists. The order of creating and closing
 * the events lets a walker tell a departing registrant from one it cannot identify. A registrant
 * that cannot be identified fails the receiver count and makes the camera query answer yes.
 */
#include "channel/machine_presence.h"

#include "channel/gates.h"
#include "channel/liveness.h"
#include "channel/object_names.h"

#include <psapi.h>

#include <vector>

namespace qz {

namespace {

constexpr uint32_t kAdmissionWaitMs = 1000;
// Room for 16384 ids of 4 bytes; for_each_process accepts at most 16383, because a full buffer may
// be a cut-off list.
constexpr DWORD kProcessListBytes = 65536;
// How long a registrant whose birth marker is gone may take to be seen as
// ended (its handles close before its process object is signalled).
constexpr DWORD kEndingSettleMs = 50;

std::wstring present_name(PresenceRole role, uint32_t index, uint32_t pid) {
    return presence_marker_name(role, index, pid) + L".Present";
}

// The creation time ties the marker to one process life: a later process that gets the same pid
// has another creation time and so looks for another name.
std::wstring birth_name(PresenceRole role, uint32_t index, uint32_t pid, uint64_t creation_time) {
    return presence_marker_name(role, index, pid) + L".Birth." + std::to_wstring(creation_time);
}

}  // namespace

PeerState inspect_presence_peer(PresenceRole role, uint32_t index, uint32_t pid, const PeerStepHook& between_steps) {
    const std::wstring present = present_name(role, index, pid);
    switch (probe_marker(present)) {
        case ObjectProbe::Missing: return PeerState::Absent;
        case ObjectProbe::Error: return PeerState::Uncertain;
        case ObjectProbe::Found: break;
    }
    // The registrant may unregister or end from here on; a marker that has
    // gone by the time a step fails is no registrant any more.
    const auto gone = [&] { return probe_marker(present) == ObjectProbe::Missing; };
    if (between_steps) between_steps(PeerStep::PresentFound);

    UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) {
        // Saved first because the probe in gone() can overwrite the last error that the caller is
        // to read.
        const DWORD error = GetLastError();
        if (gone()) return PeerState::Vanished;
        SetLastError(error);
        return PeerState::Uncertain;
    }
    switch (WaitForSingleObject(process.get(), 0)) {
        case WAIT_OBJECT_0: return PeerState::Ended;
        case WAIT_TIMEOUT: break;
        default: return PeerState::Uncertain;
    }
    if (between_steps) between_steps(PeerStep::ProcessOpened);
    const uint64_t created = process_creation_time(process.get());
    if (created == 0) return PeerState::Uncertain;
    // The name is built from the creation time of the process just opened, so a match proves that
    // this very process registered, not an earlier owner of the pid. The open handle keeps the pid
    // from being reused during the inspection.
    switch (probe_marker(birth_name(role, index, pid, created))) {
        case ObjectProbe::Found: return PeerState::Live;
        case ObjectProbe::Error: return PeerState::Live;  // present but not openable: errs towards "in use"
        case ObjectProbe::Missing: break;
    }
    // No birth marker of this process life: either the registration went
    // away meanwhile, or the markers belong to an earlier process that had
    // the same id and are still held elsewhere.
    if (gone()) return PeerState::Vanished;
    // The present marker is still there without its birth marker, which also happens while a
    // process is being torn down. The short wait lets that case settle as Ended, and the second
    // gone() catches a marker that disappeared during the wait.
    if (WaitForSingleObject(process.get(), kEndingSettleMs) == WAIT_OBJECT_0) return PeerState::Ended;
    if (gone()) return PeerState::Vanished;
    // No system call failed here, so an error is set by hand to give the caller a reason.
    SetLastError(ERROR_INVALID_DATA);
    return PeerState::Uncertain;
}

bool for_each_process(const std::function<bool(uint32_t pid)>& visit) {
    std::vector<DWORD> pids(kProcessListBytes / sizeof(DWORD));
    DWORD bytes = 0;
    if (!K32EnumProcesses(pids.data(), kProcessListBytes, &bytes)) return false;
    if (bytes >= kProcessListBytes || bytes % sizeof(DWORD) != 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    for (size_t k = 0; k < bytes / sizeof(DWORD); ++k) {
        if (pids[k] != 0 && !visit(pids[k])) return false;
    }
    return true;
}

bool count_presence_peer(uint32_t index, uint32_t pid, PeerCount& count) {
    // One probe dismisses a process without any registration, which spares it the process open and
    // the role probes.
    switch (probe_marker(presence_process_marker_name(pid))) {
        case ObjectProbe::Missing: return true;
        case ObjectProbe::Error: return false;
        case ObjectProbe::Found: break;
    }
    switch (inspect_presence_peer(PresenceRole::Consumer, index, pid)) {
        case PeerState::Absent:
        case PeerState::Ended:
        case PeerState::Vanished: return true;
        case PeerState::Uncertain: return false;
        case PeerState::Live: break;
    }
    ++count.count;
    // The caller needs to know that its own process is among those counted, since one more
    // registration by it adds no new receiver.
    if (pid == GetCurrentProcessId()) count.sawSelf = true;
    return true;
}

bool camera_registered_on_machine(uint32_t index) {
    bool registered = false;
    const bool complete = for_each_process([&](uint32_t pid) {
        switch (probe_marker(presence_process_marker_name(pid))) {
            case ObjectProbe::Missing: return true;
            // Returning false only ends the walk early. It also makes for_each_process report
            // false, which the final expression turns into the same answer as registered.
            case ObjectProbe::Error: registered = true; return false;
            case ObjectProbe::Found: break;
        }
        for (PresenceRole role : {PresenceRole::Consumer, PresenceRole::Input}) {
            switch (inspect_presence_peer(role, index, pid)) {
                case PeerState::Absent:
                case PeerState::Ended:
                case PeerState::Vanished: continue;
                case PeerState::Live:
                case PeerState::Uncertain: registered = true; return false;
            }
        }
        return true;
    });
    return registered || !complete;
}

PresenceResult MachinePresence::fail(const char* status, uint32_t error) noexcept {
    status_ = status;
    lastError_ = error;
    return PresenceResult::Failed;
}

PresenceResult MachinePresence::register_presence(PresenceRole role, uint32_t index, uint32_t limit) {
    if (registered()) return PresenceResult::Registered;
    if (index >= kMaxInstances || limit == 0) return PresenceResult::Failed;

    // Held until return, so that counting the receivers and creating the markers form one step;
    // otherwise two processes could both see the last free place and take it.
    AdmissionGateHolder gate = acquire_admission_gate(kAdmissionWaitMs);  // released on every way out
    gateWaitMs_ = gate.waitMs;
    if (!gate.owned()) return fail("machine-gate", gate.lastError);

    const uint32_t self = GetCurrentProcessId();
    const uint64_t created = process_creation_time(GetCurrentProcess());
    if (created == 0) return fail("machine-process-birth", GetLastError());

    const std::wstring present = present_name(role, index, self);
    const std::wstring birth = birth_name(role, index, self, created);
    // True when another object in this process already holds this role for this camera. The
    // process is then counted already, and the limit is not applied again.
    bool earlier_complete = false;
    switch (probe_marker(present)) {
        case ObjectProbe::Error: return fail("machine-own-marker", GetLastError());
        case ObjectProbe::Missing: break;
        case ObjectProbe::Found:
            switch (probe_marker(birth)) {
                case ObjectProbe::Found: earlier_complete = true; break;
                // A present marker for our pid without our birth marker belongs to another process
                // life, so joining it would mix two identities.
                case ObjectProbe::Missing: return fail("machine-own-identity", ERROR_INVALID_DATA);
                case ObjectProbe::Error: return fail("machine-own-marker", GetLastError());
            }
            break;
    }

    if (role == PresenceRole::Consumer && !earlier_complete) {
        PeerCount peers;
        // An unreadable list or an unidentifiable registrant fails the registration, since the
        // count could be too low.
        if (!for_each_process([&](uint32_t pid) { return count_presence_peer(index, pid, peers); }))
            return fail("machine-snapshot", GetLastError());
        // With limit 2, two other live receivers refuse this process and one lets it in.
        if (!peers.sawSelf && peers.count >= limit) return PresenceResult::LimitReached;
    }

    // Birth comes before present, so a walker that sees the present marker can already find the
    // birth marker. Each step runs only if the one before succeeded, so the single test of
    // processMarker_ below covers all three.
    birthMarker_ = create_presence_event(birth);
    if (birthMarker_) presentMarker_ = create_presence_event(present);
    if (presentMarker_) processMarker_ = create_presence_event(presence_process_marker_name(self));
    if (!processMarker_) {
        // Read before the markers are closed, as closing handles may change the last error.
        const DWORD error = GetLastError();
        close_presence_markers();
        return fail("machine-marker", error);
    }
    status_ = "registered";
    return PresenceResult::Registered;
}

void MachinePresence::close_presence_markers() noexcept {
    // The present marker goes first: a walker that then misses the birth
    // marker finds the present marker gone too and skips the process.
    presentMarker_.reset();
    birthMarker_.reset();
    // The name holds neither role nor camera, so the event lives on while another registration of
    // this process has it open.
    processMarker_.reset();
}

}  // namespace qz
