// The test camera server as a service DLL of svchost.exe: svchost calls
// ServiceMain on a thread of its own, which serves the camera pipe until
// the service manager stops the service. Test-only.
#include "obs-plugin/test_camera_server/camera_server.h"

#include "channel/win32/win_handle.h"

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
qz::UniqueHandle g_stop;

void report_state(DWORD state) {
    SERVICE_STATUS s{};
    s.dwServiceType = SERVICE_WIN32_SHARE_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    SetServiceStatus(g_status, &s);
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
    switch (code) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            report_state(SERVICE_STOP_PENDING);
            SetEvent(g_stop.get());
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
        default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

}  // namespace

extern "C" void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
    g_status = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"FrameServer", control, nullptr);
    if (!g_status) return;
    g_stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!g_stop) {
        report_state(SERVICE_STOPPED);
        return;
    }
    report_state(SERVICE_RUNNING);
    camera_server::serve(g_stop.get());
    g_stop.reset();
    report_state(SERVICE_STOPPED);
}
