#pragma once
// The control thread's handle on one camera's playback worker, and the seam
// through which "start" creates one. A worker runs on its own thread and
// shares with the control thread only what these calls reach.
#include "controlhost/config/config.h"
#include "controlhost/media/media_status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace qz::control {

class SlotWorker {
public:
    virtual ~SlotWorker() = default;

    // A copy of the status, taken under its mutex.
    virtual MediaStatus status() const = 0;
    // The thread has finished its work (it can be joined without waiting).
    virtual bool finished() const = 0;
    // Sets the stop flag, then marks the status stopping.
    virtual void request_stop() = 0;
    // Hands over the orientation decision; false when the worker was not
    // waiting for one.
    virtual bool decide_orientation(bool proceed) = 0;
    // Replaces the shared Config ("transform" and "saveConfig" while playing).
    virtual void replace_config(const Config& config) = 0;
    // Joins the finished thread.
    virtual void join() = 0;
};

// Starts workers for "start": a running worker, or the refusal text.
class WorkerLauncher {
public:
    using Started = std::variant<std::unique_ptr<SlotWorker>, std::string>;

    virtual ~WorkerLauncher() = default;
    virtual Started spawn(uint32_t slot, const Config& config) = 0;
};

}  // namespace qz::control
