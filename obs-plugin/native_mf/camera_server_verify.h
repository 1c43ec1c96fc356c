#pragma once
// verify_camera_server: whether the process serving the camera pipe is the
// Windows camera frame server: a LocalService or LocalSystem owner of the
// pipe, the system folder's svchost.exe (when the process may be queried),
// and the process of the running "FrameServer" or "FrameServerMonitor"
// service.
#include "obs-plugin/native_mf/native_mf_stage.h"

#include <windows.h>

#include <cstdint>

namespace qz_rivu::native_mf {

// NativeMfStage::None when verified, else the stage (201..206) of the
// first check that failed.
NativeMfStage verify_camera_server(uint32_t server_pid, HANDLE pipe);

}  // namespace qz_rivu::native_mf
