#pragma once
// The manager's identity, fixed at build time, and the texts of its shell.
namespace qz::manager {

// Reverse-domain identifier: the AppUserModelID of window "main" and the
// key of the single-instance guard.
inline constexpr wchar_t kAppIdentifier[] = L"com.qzlab.qzvcam.manager";
inline constexpr wchar_t kProductName[] = L"栖岚摄像头";
inline constexpr char kProductVersion[] = "1.2.9";
inline constexpr char kPackageName[] = "qzvcam-manager";

inline constexpr char kMainWindowLabel[] = "main";
inline constexpr wchar_t kMainWindowTitle[] = L"栖岚摄像头管理器";
inline constexpr int kMainWindowWidth = 960;  // logical pixels, inner size and minimum
inline constexpr int kMainWindowHeight = 640;

inline constexpr wchar_t kStartupFailureText[] =
    L"管理器未能启动。请安装或修复 Microsoft Edge WebView2 Runtime，并检查软件安装是否完整。";

// Beside the executable; when present it is the relaunch icon.
inline constexpr wchar_t kRelaunchIconFile[] = L"QZVCAM-1.2.9.ico";
inline constexpr int kAppIconResource = 32512;

inline constexpr char kCloseRequestEvent[] = "manager-close-request";
// The native paths of files dropped on the page: {"paths": [...]}.
inline constexpr char kFilesDroppedEvent[] = "files-dropped";

}  // namespace qz::manager
