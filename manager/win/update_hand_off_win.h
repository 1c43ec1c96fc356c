#pragma once
// The installer hand-off's Windows side: the control connection's lock
// (Backend), ShellExecuteW "runas", the cameras' usage from
// QZVCAMNative.dll (`qz_usage`), and the exit through the UI queue.
#include "manager/core/backend.h"
#include "manager/software_update/update_install.h"

#include <functional>

namespace qz::manager {

class WinInstallPlatform final : public update::InstallPlatform {
public:
    // `requestExit` asks the event loop to end; false when it cannot be
    // reached.
    WinInstallPlatform(Backend& backend, std::function<bool()> requestExit)
        : backend_(backend), requestExit_(std::move(requestExit)) {}

    std::unique_ptr<update::HeldControl> lock_control() override;
    intptr_t launch_elevated(uintptr_t owner, const std::wstring& path, const std::wstring& parameters) override;
    uint32_t process_id() const override;
    void exit_manager() override;

private:
    Backend& backend_;
    std::function<bool()> requestExit_;
};

// `qz_usage` of one camera.
bool native_camera_usage(uint32_t camera, update::CameraUsage& out);

}  // namespace qz::manager
