#pragma once
// Whether a camera is in use and which applications receive from it: read
// from the instance channel's named objects without taking the camera's
// management gate, so both answers are snapshots.
//
// On the thread that holds the camera's producer lease (a file input's own
// thread) the recursive lease looks free: `busy` means nothing there.
#include "native/usage/receiving_apps.h"

#include <cstdint>
#include <vector>

namespace qz {

struct CameraUsage {
    bool producer = false;  // producer_present
    bool consumer = false;  // receivers_present
    bool busy = true;       // a producer, receivers, or the producer lease held or not checkable
};

CameraUsage read_camera_usage(uint32_t index);

// The applications with live graphs on the camera, ascending by pid; empty
// when the registry is missing, invalid or its lock is not taken in 25 ms.
std::vector<ReceivingApp> list_instance_apps(uint32_t index);

}  // namespace qz
