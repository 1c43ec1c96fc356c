#pragma once
// ElevatedLauncher through ShellExecuteExW with the "runas" verb.
#include "controlhost/platform/elevated_launcher.h"

namespace qz::control {

class WinElevatedLauncher final : public ElevatedLauncher {
public:
    Started start(const std::u16string& parameters, uint64_t ownerWindow, uint32_t ownerPid) override;
};

}  // namespace qz::control
