/*
 * Starts a manager process with an environment of its own, then follows it through its process
 * handle and a URL file. The constructor picks the data folder, clears the old URL file, merges
 * the environment and creates the process; the waiting, exit code and destructor then work on the
 * handle it kept. The window finders and click_at act on the whole desktop session, not on one
 * launch.
 */
#include "manager/tests/manager_launch.h"

#include "testkit/child_process.h"
#include "testkit/wait_until.h"

#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qz::manager::test {
namespace {

// The length check keeps the index inside the entry, and the "=" must follow the name directly.
// For the name "PATH", "Path=C:\x" matches, but "PATHEXT=.EXE" does not, because its character 4
// is "E".
bool same_name(std::wstring_view entry, const std::wstring& name) {
    if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
    return CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(), static_cast<int>(name.size()),
                                TRUE) == CSTR_EQUAL;
}

std::wstring environment_with(const std::map<std::wstring, std::wstring>& set) {
    std::wstring block;
    const wchar_t* env = GetEnvironmentStringsW();
    // Entries lie end to end, each closed by a null; an empty entry marks the end of the block.
    for (const wchar_t* p = env; p && *p; p += wcslen(p) + 1) {
        const std::wstring_view entry(p);
        bool replaced = false;
        for (const auto& [name, value] : set) replaced = replaced || same_name(entry, name);
        if (!replaced) block.append(entry).push_back(L'\0');
    }
    if (env) FreeEnvironmentStringsW(const_cast<wchar_t*>(env));
    for (const auto& [name, value] : set) block += name + L"=" + value + L'\0';
    // One more null after the last entry's own closes the block for CreateProcessW.
    block.push_back(L'\0');
    return block;
}

}  // namespace

std::wstring fresh_folder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The temporary path already ends with a backslash, so none is added.
    const std::wstring folder = std::wstring(temp) + L"qz-manager-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount64()) + L"-" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

ManagerLaunch::ManagerLaunch(Options options) {
    const std::wstring exe = options.exe.empty() ? testkit::executable_dir() + L"QZVCAMManager.exe" : options.exe;
    localAppData_ = options.localAppData.empty() ? fresh_folder(L"local") : options.localAppData;
    launchFile_ = localAppData_ + L"\\launch-url.txt";
    // With a data folder shared between launches, an old file would make launch_url return the
    // earlier manager's URL at once.
    DeleteFileW(launchFile_.c_str());
    // Set after the caller's entries, so these two values replace any under the same keys.
    options.environment[L"LOCALAPPDATA"] = localAppData_;
    options.environment[L"QZ_MANAGER_LAUNCH_FILE"] = launchFile_;
    std::wstring env = environment_with(options.environment);
    std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/"));

    std::wstring line = testkit::quote_argument(exe);
    for (const auto& a : options.args) line += L" " + testkit::quote_argument(a);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    BOOL ok = FALSE;
    // Wine now and then loses a new process during its own start-up.
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        // CreateProcessW may write into its command line, so each attempt gets a new copy.
        std::wstring copy = line;
        ok = CreateProcessW(exe.c_str(), copy.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, env.data(),
                            folder.c_str(), &si, &pi);
        // Only this error is tried again, up to three attempts in all; any other ends the loop.
        if (!ok && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    if (!ok) throw std::runtime_error("the manager did not start: " + std::to_string(GetLastError()));
    CloseHandle(pi.hThread);
    // The open handle also keeps Windows from giving pid_ to another process.
    process_.reset(pi.hProcess);
    pid_ = pi.dwProcessId;
}

ManagerLaunch::~ManagerLaunch() {
    // A wait of 0 ms only asks whether the process still runs. TerminateProcess returns before the
    // process is gone, hence the second wait, so that the next launch does not meet this one's
    // window.
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 9);
        WaitForSingleObject(process_.get(), 10000);
    }
}

bool ManagerLaunch::wait_exit(DWORD ms) { return WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0; }

// Gives STILL_ACTIVE while the manager runs, so a real code needs a successful wait_exit first.
DWORD ManagerLaunch::exit_code() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

std::optional<std::string> ManagerLaunch::launch_url(DWORD ms) {
    std::string url;
    testkit::wait_until(
        [&] {
            // Opened anew on each poll; a file that does not exist yet reads as empty text and the
            // polling goes on.
            std::ifstream in(std::filesystem::path(launchFile_), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            url = text.str();
            return !url.empty();
        },
        ms, 20);
    if (url.empty()) return std::nullopt;
    return url;
}

HWND find_main_window() { return FindWindowW(L"QZVCAMManager.Main", nullptr); }

HWND find_tray_icon() {
    // Wine's own notification area (no desktop shell runs under Xvfb): one
    // child window per icon.
    HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    return tray ? FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr) : nullptr;
}

HWND find_open_menu() {
    // "#32768" is the system's window class for popup menus.
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu && IsWindowVisible(menu) ? menu : nullptr;
}

void click_at(POINT at, bool right) {
    const int w = GetSystemMetrics(SM_CXSCREEN) - 1, h = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT input[3]{};
    for (INPUT& i : input) {
        i.type = INPUT_MOUSE;
        // Absolute mouse input spans 0 to 65535 across the screen, whatever its size. On a screen
        // 1920 wide, w is 1919 and x = 960 becomes 32785.
        i.mi.dx = MulDiv(at.x, 65535, w);
        i.mi.dy = MulDiv(at.y, 65535, h);
        i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE;
    }
    input[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
    input[1].mi.dwFlags |= right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags |= right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    SendInput(1, &input[0], sizeof(INPUT));
    Sleep(30);  // the move lands before the press
    SendInput(2, &input[1], sizeof(INPUT));
}

bool place_manager(const std::wstring& folder) {
    // The native library and the FFmpeg DLLs it imports.
    for (const wchar_t* name : {L"QZVCAMManager.exe", L"QZVCAMNative.dll", L"avutil-57.dll", L"avcodec-59.dll",
                                L"avformat-59.dll", L"swscale-6.dll"}) {
        const std::wstring from = testkit::executable_dir() + name, to = folder + L"\\" + name;
        // A link fails across volumes, for instance; the copy then takes over and overwrites an
        // existing target.
        if (!CreateHardLinkW(to.c_str(), from.c_str(), nullptr) && !CopyFileW(from.c_str(), to.c_str(), FALSE))
            return false;
    }
    return true;
}

DWORD find_control_host(DWORD managerPid) {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ParentProcessID == managerPid && _wcsicmp(entry.szExeFile, L"QZVCAMControlHost.exe") == 0)
            return entry.th32ProcessID;
    return 0;
}

}  // namespace qz::manager::test
