#include "manager/win/single_instance.h"

#include "manager/core/app_identity.h"
#include "manager/win/window_class.h"

#include <vector>

namespace qz::manager {
namespace {

constexpr ULONG_PTR kLaunchData = 0x515a4d31;  // "QZM1"
// The first instance may hold the mutex before its window exists.
constexpr ULONGLONG kFindWindowMs = 2000;

std::wstring name_of(const wchar_t* suffix) { return std::wstring(kAppIdentifier) + suffix; }

}  // namespace

SingleInstance::~SingleInstance() {
    if (window_) DestroyWindow(window_);
}

SingleInstance::Outcome SingleInstance::claim(SecondLaunch onSecond) {
    SetLastError(ERROR_SUCCESS);
    mutex_.reset(CreateMutexW(nullptr, FALSE, name_of(L"-sim").c_str()));
    if (!mutex_) return Outcome::Failed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        mutex_.reset();
        return hand_over() ? Outcome::HandedOver : Outcome::Failed;
    }
    onSecond_ = std::move(onSecond);
    const std::wstring cls = name_of(L"-sic");
    register_window_class(cls.c_str(), window_proc);
    window_ = CreateWindowExW(0, cls.c_str(), name_of(L"-siw").c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), this);
    return window_ ? Outcome::First : Outcome::Failed;
}

bool SingleInstance::hand_over() {
    const std::wstring cls = name_of(L"-sic"), title = name_of(L"-siw");
    HWND first = nullptr;
    const ULONGLONG end = GetTickCount64() + kFindWindowMs;
    while (!(first = FindWindowExW(HWND_MESSAGE, nullptr, cls.c_str(), title.c_str())) && GetTickCount64() < end)
        Sleep(20);
    if (!first) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(first, &pid);
    AllowSetForegroundWindow(pid);

    // Command line, NUL, working directory, NUL.
    std::wstring payload = GetCommandLineW();
    payload.push_back(L'\0');
    std::vector<wchar_t> dir(MAX_PATH * 4);
    dir.resize(GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()));
    payload.append(dir.begin(), dir.end());
    payload.push_back(L'\0');
    COPYDATASTRUCT data{kLaunchData, static_cast<DWORD>(payload.size() * sizeof(wchar_t)), payload.data()};
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                               &result) != 0;
}

LRESULT CALLBACK SingleInstance::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = window_object<SingleInstance>(hwnd, msg, lp);
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (!self || !data || data->dwData != kLaunchData || !self->onSecond_) return FALSE;
        const auto* text = static_cast<const wchar_t*>(data->lpData);
        const size_t units = data->cbData / sizeof(wchar_t);
        const std::wstring all(text, units);
        const size_t cut = all.find(L'\0');
        std::wstring line = all.substr(0, cut);
        std::wstring directory = cut == std::wstring::npos ? std::wstring() : all.substr(cut + 1);
        if (const size_t end = directory.find(L'\0'); end != std::wstring::npos) directory.resize(end);
        // Answered at once: the second launch must not wait for what the
        // first one shows.
        self->onSecond_(std::move(line), std::move(directory));
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace qz::manager
