#pragma once
// The control host's state, owned by the control thread (nothing else
// touches it), and the services it works through.
#include "controlhost/config/settings_file.h"
#include "controlhost/media/slot_worker.h"
#include "controlhost/platform/clock.h"
#include "controlhost/platform/elevated_launcher.h"
#include "controlhost/platform/file_system.h"
#include "controlhost/platform/native_api.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qz::control {

struct SlotState {
    std::unique_ptr<SlotWorker> worker;  // started and not yet reaped
    MediaStatus lastStatus;              // what the last worker left
};

struct HostState {
    SettingsLocation location;
    SlotConfigs configs;
    KeptRecords keptRecords;  // unreadable records, written back until replaced
    std::string configError;
    bool configLoadFailed = false;  // never cleared: saving is refused for the process

    // The last elevated operation; adminProcess while it runs.
    bool pending = false;
    std::unique_ptr<ElevatedProcess> adminProcess;
    std::string operation;
    std::string operationError;
    int32_t operationSlot = -1;
    uint32_t operationCode = 0;
    int32_t lastAutoSyncPair = -1;
    // The manager's window ("owner") and process ("ownerPid") as the last
    // request that named both gave them; 0 before: they own the consent
    // prompt of the automatic sync.
    uint64_t ownerWindow = 0;
    uint32_t ownerPid = 0;

    std::array<SlotState, kSlotCount> slots;
    int64_t nextSettingsPoll = 0;
    intptr_t presence = 0;
    // No more requests are taken for good: shut down, or input/output broke.
    bool inputEnded = false;

    bool any_worker() const {
        for (const auto& s : slots)
            if (s.worker) return true;
        return false;
    }
};

struct HostServices {
    NativeApi& native;
    FileSystem& files;
    Clock& clock;
    WorkerLauncher& workers;
    ElevatedLauncher& elevation;
    uint32_t pid;
};

// Settings loaded, everything else at its start value.
HostState make_host_state(const SettingsLocation& location, HostServices& services);

// Sets every running worker's stop flag (they end on their own).
void stop_all_workers(HostState& state);

}  // namespace qz::control
