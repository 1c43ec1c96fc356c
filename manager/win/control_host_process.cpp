#include "manager/win/control_host_process.h"

#include "channel/win32/module_path.h"
#include "channel/win32/win_handle.h"
#include "manager/core/control_texts.h"
#include "manager/core/wide_text.h"

#include <shellapi.h>

#include <vector>

namespace qz::manager {
namespace {

class PipeEnds : public ControlPipe {
public:
    PipeEnds(UniqueHandle input, UniqueHandle output) : input_(std::move(input)), output_(std::move(output)) {}

    PipeResult write(std::string_view bytes) override {
        DWORD n = 0;
        const auto size = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(input_.get(), bytes.data(), size, &n, nullptr))
            return {
                GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_NO_DATA ? PipeIo::Ended : PipeIo::Failed,
                0};
        return {PipeIo::Ok, n};
    }

    PipeResult read(char* buffer, size_t capacity) override {
        DWORD n = 0;
        if (!ReadFile(output_.get(), buffer, static_cast<DWORD>(capacity), &n, nullptr))
            return {GetLastError() == ERROR_BROKEN_PIPE ? PipeIo::Ended : PipeIo::Failed, 0};
        return {n == 0 ? PipeIo::Ended : PipeIo::Ok, n};
    }

private:
    UniqueHandle input_;   // the write end of the child's standard input
    UniqueHandle output_;  // the read end of its standard output
};

class ChildProcess : public ControlChild {
public:
    ChildProcess(UniqueHandle process, DWORD pid, UniqueHandle input, UniqueHandle output)
        : process_(std::move(process)), pid_(pid), pipe_(std::move(input), std::move(output)) {}

    uint32_t pid() const override { return pid_; }
    ChildStatus status() override { return wait_exit(0); }
    ChildStatus wait_exit(uint32_t ms) override {
        const DWORD w = WaitForSingleObject(process_.get(), ms);
        if (w == WAIT_TIMEOUT) return {ChildStatus::State::Running, 0};
        DWORD code = 0;
        if (w != WAIT_OBJECT_0 || !GetExitCodeProcess(process_.get(), &code)) return {ChildStatus::State::Unknown, 0};
        return {ChildStatus::State::Exited, code};
    }
    ControlPipe& pipe() override { return pipe_; }

private:
    UniqueHandle process_;
    DWORD pid_;
    PipeEnds pipe_;
};

std::wstring folder_of(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

}  // namespace

ControlPlatform::Started WinControlPlatform::start_control_host() {
    const std::wstring exe = module_file_path(nullptr);
    if (exe.empty()) return {nullptr, kNoExecutableText};
    const std::wstring folder = folder_of(exe);
    if (folder.empty()) return {nullptr, kNoFolderText};
    const std::wstring program = folder + L"\\QZVCAMControlHost.exe";

    // Both pairs are made without inheritance; only the child's two ends
    // and the null device become inheritable, and only through the list.
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, nullptr, 0)) return {nullptr, kChannelUnavailableText};
    UniqueHandle childIn(inRead), input(inWrite);
    if (!CreatePipe(&outRead, &outWrite, nullptr, 0)) return {nullptr, kStatusChannelText};
    UniqueHandle output(outRead), childOut(outWrite);
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    UniqueHandle childErr(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    SetHandleInformation(childIn.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(childOut.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    if (!childErr) return {nullptr, kStartFailedText};

    std::vector<HANDLE> inherited{childIn.get(), childOut.get(), childErr.get()};
    SIZE_T bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
    std::vector<char> storage(bytes);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &bytes)) return {nullptr, kStartFailedText};
    const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                                  inherited.size() * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = childIn.get();
    si.StartupInfo.hStdOutput = childOut.get();
    si.StartupInfo.hStdError = childErr.get();
    si.lpAttributeList = listed ? attributes : nullptr;
    std::wstring commandLine = L"\"" + program + L"\" --stdio";
    PROCESS_INFORMATION pi{};
    const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
                                   folder.c_str(), &si.StartupInfo, &pi);
    DeleteProcThreadAttributeList(attributes);
    if (!ok) return {nullptr, kStartFailedText};
    const UniqueHandle thread(pi.hThread);
    return {
        std::make_unique<ChildProcess>(UniqueHandle(pi.hProcess), pi.dwProcessId, std::move(input), std::move(output)),
        {}};
}

void WinControlPlatform::allow_foreground(uint32_t pid) { AllowSetForegroundWindow(pid); }

bool WinControlPlatform::open_folder(const std::string& utf8Path) {
    std::wstring path = widen(utf8Path);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    const ComApartment com = initialize_com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace qz::manager
