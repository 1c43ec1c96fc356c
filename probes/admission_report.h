#pragma once
// The update admission answer: one line of compact JSON with keys in
// ascending byte order, and the exit code that goes with it (pure).
#include <array>
#include <cstdint>
#include <string>

namespace qz {

struct CameraUse {
    uint64_t consumers = 0;
    bool inputActive = false;
};

struct AdmissionReport {
    bool known = false;                // false: cameras are not reported
    std::array<CameraUse, 4> cameras;  // camera numbers 1..4
};

inline constexpr int kExitCanUpdate = 0;
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitCannotUpdate = 4;

// Known, and no camera has a receiver or a producer.
bool can_update(const AdmissionReport& report);

// {"cameras":[...]|null,"canUpdate":b,"known":b,"networkRequests":0} + "\n"
std::string admission_json(const AdmissionReport& report);

inline int admission_exit_code(const AdmissionReport& report) {
    return can_update(report) ? kExitCanUpdate : kExitCannotUpdate;
}

}  // namespace qz
