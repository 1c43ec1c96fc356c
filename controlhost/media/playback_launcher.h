#pragma once
// The control host's playback workers: each "start" gets a thread of its
// own that runs a PlaybackWorker; the control thread reaches it only
// through SlotWorker.
#include "controlhost/media/playback_worker.h"
#include "controlhost/media/slot_worker.h"

namespace qz::control {

class PlaybackLauncher final : public WorkerLauncher {
public:
    explicit PlaybackLauncher(WorkerServices services) : services_(std::move(services)) {}
    Started spawn(uint32_t slot, const Config& config) override;

private:
    WorkerServices services_;
};

}  // namespace qz::control
