#pragma once
// FrameServerService: the test camera server (qz-test-camera-server.dll
// beside the test) registered as the service "FrameServer", a service DLL
// of svchost.exe in a svchost group of its own; stopped and removed again
// by the destructor. Owner of the service handles and the group's registry
// value. Test-only.
#include "channel/win32/win_handle.h"

#include <windows.h>

namespace camera_server {

class FrameServerService {
public:
    FrameServerService();
    ~FrameServerService();
    FrameServerService(const FrameServerService&) = delete;
    FrameServerService& operator=(const FrameServerService&) = delete;
    explicit operator bool() const { return ready_; }

    // Started and running: its process id (0 on failure).
    DWORD start();
    // Stopped (its pipe gone); false when it did not stop within 10 s.
    bool stop();

private:
    bool query(SERVICE_STATUS_PROCESS& status);

    qz::UniqueServiceHandle manager_;
    qz::UniqueServiceHandle service_;
    bool ready_ = false;
};

}  // namespace camera_server
