#pragma once
// State shared by the stand-in obs-frontend-api.dll's parts (test-only).
#include <windows.h>

namespace standin_frontend {

// OBS's main window, and the user-interface thread that made it (0 before).
HWND main_window();
DWORD ui_thread();

}  // namespace standin_frontend
