#pragma once
// Machine-wide registration of this process as producer ("Input") or
// receiver ("Consumer") of one camera: three global marker events that live
// as long as this process keeps their handles. Every registration counts and
// creates under the machine admission gate.
#include "channel/channel_codes.h"
#include "channel/liveness.h"
#include "channel/win32/win_handle.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qz {

enum class PresenceResult : uint32_t { Registered = 0, LimitReached = 1, Failed = 2 };

class MachinePresence {
public:
    MachinePresence() = default;
    ~MachinePresence() { close_presence_markers(); }
    MachinePresence(MachinePresence&&) noexcept = default;
    MachinePresence& operator=(MachinePresence&&) noexcept = default;
    MachinePresence(const MachinePresence&) = delete;
    MachinePresence& operator=(const MachinePresence&) = delete;

    // Registers once; Registered at once when already registered. For
    // Consumer, refuses with LimitReached when `limit` live receivers of the
    // camera (other than this process) are registered.
    PresenceResult register_presence(PresenceRole role, uint32_t index, uint32_t limit);
    void close_presence_markers() noexcept;

    bool registered() const noexcept { return presentMarker_ && birthMarker_; }
    uint32_t last_error() const noexcept { return lastError_; }
    uint64_t gate_wait_ms() const noexcept { return gateWaitMs_; }
    // "none", "registered" or the "machine-..." cause of the last failure.
    const char* status() const noexcept { return status_; }

private:
    PresenceResult fail(const char* status, uint32_t error) noexcept;

    UniqueHandle presentMarker_;
    UniqueHandle birthMarker_;
    UniqueHandle processMarker_;
    uint32_t lastError_ = 0;
    uint64_t gateWaitMs_ = 0;
    const char* status_ = "none";
};

// Presence markers are events.
inline ObjectProbe probe_marker(const std::wstring& name) { return probe_object(name, ObjectKind::Event); }

// What a walk finds of one process's role marker for one camera.
enum class PeerState {
    Absent,     // no such marker: not a registrant
    Ended,      // the registrant's process has ended
    Vanished,   // the marker went away while it was inspected
    Live,       // a running process, its birth marker matches its creation time
    Uncertain,  // the registrant cannot be identified (last error says why)
};

// Points between the steps of an inspection, where a test may let the
// registrant go away.
enum class PeerStep { PresentFound, ProcessOpened };
using PeerStepHook = std::function<void(PeerStep)>;

// Inspects stem + role + (index + 1) + pid + ".Present" and its ".Birth."
// marker (does not look at the ".Process." marker).
PeerState inspect_presence_peer(PresenceRole role, uint32_t index, uint32_t pid,
                                const PeerStepHook& between_steps = {});

// Calls `visit` for every non-zero process id of the machine, in the order
// the system lists them. False (with the last error set) when the list could
// not be read completely or `visit` returned false.
bool for_each_process(const std::function<bool(uint32_t pid)>& visit);

struct PeerCount {
    uint64_t count = 0;
    bool sawSelf = false;
};

// One step of the consumer count of camera `index`: adds `pid` when it is a
// live registered receiver. False when the registrant cannot be identified.
bool count_presence_peer(uint32_t index, uint32_t pid, PeerCount& count);

// Whether any process of the machine (of any session or user) is registered
// as producer or receiver of camera `index`: a live registrant, one that
// cannot be identified, or a process list that cannot be read all count as
// registered. The caller holds the admission gate for a stable answer.
bool camera_registered_on_machine(uint32_t index);

}  // namespace qz
