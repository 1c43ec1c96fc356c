#pragma once
// The camera idle probe: waits for a process to end, then names the first
// camera in use by its exit code.
#include <string>
#include <vector>

namespace qz {

inline constexpr int kIdleExitIdle = 0;
inline constexpr int kIdleExitBadArguments = 2;
inline constexpr int kIdleExitNoEnd = 3;
inline constexpr int kIdleExitBusyBase = 10;  // + camera index

// Takes every camera's management gate (250 ms, ascending) and keeps the
// gates until all are tested; 10 + i for the first busy camera, else 0.
// Every gate taken is released before it returns.
int find_busy_camera();
// Receivers and producers only: no gate, no producer lease test.
int find_busy_camera_reserved();

// args without the program name.
int run_idle_probe(const std::vector<std::wstring>& args);

}  // namespace qz
