#include "obs-plugin/test_camera_server/camera_server_install.h"

#include "testkit/child_process.h"
#include "testkit/wait_until.h"

#include <string>

namespace camera_server {
namespace {

constexpr wchar_t kService[] = L"FrameServer";
constexpr wchar_t kGroup[] = L"QZTestCameraServer";
constexpr wchar_t kSvchostKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Svchost";

}  // namespace

FrameServerService::FrameServerService() {
    manager_.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager_) return;
    HKEY group = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSvchostKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &group, nullptr) !=
        ERROR_SUCCESS)
        return;
    const wchar_t members[] = L"FrameServer\0";
    RegSetValueExW(group, kGroup, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(members), sizeof members);
    RegCloseKey(group);
    const std::wstring command = L"C:\\windows\\system32\\svchost.exe -k " + std::wstring(kGroup);
    service_.reset(CreateServiceW(manager_.get(), kService, kService, SERVICE_ALL_ACCESS, SERVICE_WIN32_SHARE_PROCESS,
                                  SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, command.c_str(), nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
    if (!service_) return;
    HKEY parameters = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\FrameServer\\Parameters", 0, nullptr,
                        0, KEY_SET_VALUE, nullptr, &parameters, nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring dll = testkit::executable_dir() + L"qz-test-camera-server.dll";
    RegSetValueExW(parameters, L"ServiceDll", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                   static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(parameters);
    ready_ = true;
}
FrameServerService::~FrameServerService() {
    stop();
    if (service_) DeleteService(service_.get());
    service_.reset();
    HKEY group = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSvchostKey, 0, KEY_SET_VALUE, &group) == ERROR_SUCCESS) {
        RegDeleteValueW(group, kGroup);
        RegCloseKey(group);
    }
}
DWORD FrameServerService::start() {
    if (!StartServiceW(service_.get(), 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) return 0;
    SERVICE_STATUS_PROCESS s{};
    testkit::wait_until([&] { return query(s) && s.dwCurrentState == SERVICE_RUNNING; }, 10000);
    return s.dwCurrentState == SERVICE_RUNNING ? s.dwProcessId : 0;
}
bool FrameServerService::stop() {
    SERVICE_STATUS status{};
    ControlService(service_.get(), SERVICE_CONTROL_STOP, &status);
    SERVICE_STATUS_PROCESS s{};
    return testkit::wait_until([&] { return query(s) && s.dwCurrentState == SERVICE_STOPPED; }, 10000);
}

bool FrameServerService::query(SERVICE_STATUS_PROCESS& s) {
    DWORD needed = 0;
    return service_ &&
           QueryServiceStatusEx(service_.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s, &needed);
}

}  // namespace camera_server
