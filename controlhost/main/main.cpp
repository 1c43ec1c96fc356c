// QZVCAMControlHost: "--stdio" answers the manager's line protocol on
// standard input and output; "--admin <hex>" is the elevated administration
// run. Owns the session's single-instance mutex "Local\QZLAB.QZVCAM.Manager.v1".
#include "controlhost/host/admin_run.h"
#include "controlhost/host/command_line.h"
#include "controlhost/host/host_loop.h"
#include "controlhost/host/host_state.h"
#include "controlhost/main/std_streams.h"
#include "controlhost/media/playback_launcher.h"
#include "controlhost/platform/clock_win.h"
#include "controlhost/platform/elevated_launcher_win.h"
#include "controlhost/platform/file_system_win.h"
#include "controlhost/platform/native_api_win.h"
#include "channel/win32/named_objects.h"
#include "channel/object_names.h"
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qz::control {
namespace {

constexpr int kExitFailure = 1;
// A control host that has just accepted "shutdown" still holds the
// session's mutex while its workers stop (at most HostLoop::kDrainLimitNs):
// a manager relaunched at once waits for it instead of controlling nothing.
constexpr ULONGLONG kPredecessorWaitMs = 5000;
constexpr DWORD kPredecessorPollMs = 50;

// The session's single-instance mutex, or none with the exit code: 183
// while another control host keeps it beyond the wait, 1 when it cannot
// be created.
NamedObject claim_session_mutex(int& exitCode) {
    const ULONGLONG end = GetTickCount64() + kPredecessorWaitMs;
    for (;;) {
        NamedObject instance = create_named_mutex(kControlHostMutexName);
        if (!instance) {
            exitCode = kExitFailure;
            return {};
        }
        if (!instance.existed) return instance;
        instance.handle.reset();
        if (GetTickCount64() >= end) {
            exitCode = ERROR_ALREADY_EXISTS;
            return {};
        }
        Sleep(kPredecessorPollMs);
    }
}

std::u16string u16(const wchar_t* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

std::optional<std::u16string> environment_variable(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::u16string();  // set but empty
        }
        if (n < value.size()) {
            value.resize(n);
            return u16(value.c_str());
        }
        value.resize(n);
    }
}

int run_control_host() {
    // Never waited on: its existence marks the session's control host.
    int refused = 0;
    const NamedObject instance = claim_session_mutex(refused);
    if (!instance) return refused;

    const auto location = locate_settings(environment_variable(L"LOCALAPPDATA"));
    if (!location) return kExitFailure;  // "无法定位用户配置目录。" (shown nowhere)

    WinNativeApi native;
    WinFileSystem files;
    WinClock clock;
    const uint32_t pid = GetCurrentProcessId();
    PlaybackLauncher workers(WorkerServices{native, files, clock, pid, location->logs});
    WinElevatedLauncher elevation;
    HostServices services{native, files, clock, workers, elevation, pid};
    HostState state = make_host_state(*location, services);
    state.presence = native.presence();
    const UniqueHandle presence(reinterpret_cast<HANDLE>(state.presence));

    // The reader stays blocked in ReadFile while the input is open (after an
    // accepted "shutdown" too), so it is never joined: the process ends
    // under it. It shares the queue, which outlives both.
    auto queue = std::make_shared<RequestQueue>();
    std::thread([queue, input = GetStdHandle(STD_INPUT_HANDLE)] { read_requests(input, *queue); }).detach();

    StdoutWriter out(GetStdHandle(STD_OUTPUT_HANDLE));
    const int code = HostLoop(state, services, *queue, out).run();
    // Workers past the drain limit are not joined: the process ends under
    // them and the system releases what they hold.
    if (state.any_worker()) ExitProcess(static_cast<UINT>(code));
    return code;
}

}  // namespace
}  // namespace qz::control

int wmain() {
    using namespace qz::control;
    const Invocation invocation = parse_invocation(split_command_line(u16(GetCommandLineW())));
    switch (invocation.mode) {
        case RunMode::Stdio: ExitProcess(static_cast<UINT>(run_control_host()));
        case RunMode::Admin: {
            WinNativeApi native;
            ExitProcess(run_admin_operation(invocation.adminRequest, native));
        }
        case RunMode::Invalid: break;
    }
    return ERROR_INVALID_PARAMETER;
}
