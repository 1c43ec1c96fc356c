// QZVCAMIdleProbe <pid> [--reserved]: once the process has ended, is any
// camera in use? Answers by exit code only.
#include "probes/idle_probe.h"

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) { return qz::run_idle_probe(std::vector<std::wstring>(argv + 1, argv + argc)); }
