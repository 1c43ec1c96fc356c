#pragma once
// What a playback worker reports about its camera; snapshots show it.
#include <cstdint>
#include <string>

namespace qz::control {

struct MediaStatus {
    bool running = false;
    bool stopping = false;
    bool waiting = false;
    bool offline = false;
    bool orientation = false;
    uint32_t mismatches = 0;
    std::u16string file;
    std::string decoder;
    std::string message;
    std::string notice;
    uint64_t frames = 0;
    uint64_t decoded = 0;
    uint64_t mediaTimeMs = 0;
    bool hasPlacement = false;
    int32_t appliedRotation = 0;
    int32_t appliedX = 0;
    int32_t appliedY = 0;
};

}  // namespace qz::control
