#include "obs-plugin/native_mf/camera_server_verify.h"

#include "channel/win32/win_handle.h"

#include <aclapi.h>

#include <string>

namespace qz_rivu::native_mf {
namespace {

constexpr const wchar_t* kFrameServerServices[] = {L"FrameServer", L"FrameServerMonitor"};

bool owned_by_a_service_account(HANDLE pipe) {
    PSID owner = nullptr;
    qz::UniqueHlocal<> descriptor;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        descriptor.put()) != ERROR_SUCCESS)
        return false;
    return owner && (IsWellKnownSid(owner, WinLocalServiceSid) || IsWellKnownSid(owner, WinLocalSystemSid));
}

NativeMfStage check_image(HANDLE process) {
    wchar_t image[MAX_PATH * 2];
    DWORD length = MAX_PATH * 2;
    wchar_t system[MAX_PATH];
    const UINT system_length = GetSystemDirectoryW(system, MAX_PATH);
    if (!QueryFullProcessImageNameW(process, 0, image, &length) || system_length == 0 || system_length >= MAX_PATH)
        return NativeMfStage::ServerImageUnavailable;
    const std::wstring expected = std::wstring(system, system_length) + L"\\svchost.exe";
    return CompareStringOrdinal(image, static_cast<int>(length), expected.c_str(), static_cast<int>(expected.size()),
                                TRUE) == CSTR_EQUAL
               ? NativeMfStage::None
               : NativeMfStage::ServerImageNotSvchost;
}

bool service_runs_in(SC_HANDLE manager, const wchar_t* name, uint32_t pid) {
    qz::UniqueServiceHandle service(OpenServiceW(manager, name, SERVICE_QUERY_STATUS));
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    return service &&
           QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                &needed) &&
           status.dwCurrentState == SERVICE_RUNNING && status.dwProcessId == pid;
}

}  // namespace

NativeMfStage verify_camera_server(uint32_t server_pid, HANDLE pipe) {
    qz::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server_pid));
    if (!process && GetLastError() != ERROR_ACCESS_DENIED) return NativeMfStage::ServerProcessUnopenable;
    if (!owned_by_a_service_account(pipe)) return NativeMfStage::PipeOwnerNotService;
    if (process) {
        if (const NativeMfStage image = check_image(process.get()); image != NativeMfStage::None) return image;
    }
    qz::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return NativeMfStage::ServiceManagerUnavailable;
    for (const wchar_t* name : kFrameServerServices) {
        if (service_runs_in(manager.get(), name, server_pid)) return NativeMfStage::None;
    }
    return NativeMfStage::NoFrameServerInProcess;
}

}  // namespace qz_rivu::native_mf
