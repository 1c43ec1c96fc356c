// The 1920 x 1080 30 fps fixtures (H.264, HEVC) played into camera 1 for
// 10 s each by qz-native, as the control host plays them: frames presented
// when due, one publish per tick. Prints qz-native's closing line: frames
// presented per second and the process's CPU.
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring exe_dir() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

std::wstring fixture(const char* name) {
    std::string path = std::string("Z:") + QZ_VIDEO_FIXTURES + "/" + name;
    for (char& c : path)
        if (c == '/') c = '\\';
    return std::wstring(path.begin(), path.end());
}

int play(const char* label, const char* name) {
    std::wstring command = L"\"" + exe_dir() + L"qz-native.exe\" play 0 \"" + fixture(name) +
                           L"\" --video --size 1920x1080 --fps 30 --seconds 10";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::printf("%s 1920x1080 30 fps, 10 s into camera 1:\n", label);
    std::fflush(stdout);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("  qz-native did not start (%lu)\n", GetLastError());
        return 1;
    }
    const qz::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    return int(code);
}

}  // namespace

int main() {
    const int h264 = play("H.264", "counter-1080p30.mp4");
    const int hevc = play("HEVC", "counter-1080p30-hevc.mp4");
    return h264 || hevc;
}
