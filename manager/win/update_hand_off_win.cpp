#include "manager/win/update_hand_off_win.h"

#include "native/include/qzvcam_native.h"

#include <windows.h>
// After <windows.h>.
#include <shellapi.h>

namespace qz::manager {

namespace {

class HeldBackend final : public update::HeldControl {
public:
    explicit HeldBackend(Backend::Held held) : held_(std::move(held)) {}
    bool host_started() const override { return held_.started(); }
    content::Result<Json, std::string> exchange(const Json& request) override {
        ControlOutcome outcome = held_.exchange(request);
        if (!outcome) return outcome.error;
        return std::move(*outcome.reply);
    }
    void mark_shut_down() override { held_.mark_shut_down(); }

private:
    Backend::Held held_;
};

#if defined(QZ_WINE_STANDINS)
// Wine shows no elevation prompt: the test tree refuses it on request.
bool elevation_refused_by_test() { return GetEnvironmentVariableW(L"QZ_MANAGER_REFUSE_ELEVATION", nullptr, 0) > 0; }
#else
bool elevation_refused_by_test() { return false; }
#endif

}  // namespace

std::unique_ptr<update::HeldControl> WinInstallPlatform::lock_control() {
    auto held = backend_.hold();
    if (!held) return nullptr;
    return std::make_unique<HeldBackend>(std::move(*held));
}

intptr_t WinInstallPlatform::launch_elevated(uintptr_t owner, const std::wstring& path,
                                             const std::wstring& parameters) {
    if (elevation_refused_by_test()) return SE_ERR_ACCESSDENIED;
    const HINSTANCE started = ShellExecuteW(reinterpret_cast<HWND>(owner), L"runas", path.c_str(), parameters.c_str(),
                                            nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<intptr_t>(started);
}

uint32_t WinInstallPlatform::process_id() const { return GetCurrentProcessId(); }

void WinInstallPlatform::exit_manager() {
    if (!requestExit_()) ExitProcess(0);
}

bool native_camera_usage(uint32_t camera, update::CameraUsage& out) {
    InstanceUsage record{};
    if (qz_usage(camera, &record) != 1) return false;
    out = {record.producer, record.consumer, record.busy};
    return true;
}

}  // namespace qz::manager
