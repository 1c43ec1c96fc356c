#include "obs-plugin/native_mf/camera_server_pipe.h"

namespace qz_rivu::native_mf {

CameraServerPipe CameraServerPipe::open() {
    CameraServerPipe p;
    p.pipe_.reset(CreateFileW(kCameraPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IMPERSONATION, nullptr));
    if (!p.pipe_) p.error_ = GetLastError();
    return p;
}

std::optional<uint32_t> CameraServerPipe::server_process_id() const noexcept {
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(pipe_.get(), &pid) || pid == 0) return std::nullopt;
    return static_cast<uint32_t>(pid);
}

bool CameraServerPipe::alive() const noexcept {
    return PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, nullptr, nullptr) != FALSE;
}

HRESULT transfer_message(HANDLE pipe, HANDLE abort, NativeMfMessage& message, Transfer direction, uint32_t limit_ms) {
    qz::UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done) return HRESULT_FROM_WIN32(GetLastError());
    auto* bytes = reinterpret_cast<unsigned char*>(&message);
    const ULONGLONG deadline = GetTickCount64() + limit_ms;
    DWORD moved = 0;
    while (moved < kMessageBytes) {
        if (WaitForSingleObject(abort, 0) == WAIT_OBJECT_0) return result::kAborted;
        OVERLAPPED ov{};
        ov.hEvent = done.get();
        ResetEvent(done.get());
        const DWORD want = kMessageBytes - moved;
        const BOOL started = direction == Transfer::Read ? ReadFile(pipe, bytes + moved, want, nullptr, &ov)
                                                         : WriteFile(pipe, bytes + moved, want, nullptr, &ov);
        if (!started && GetLastError() != ERROR_IO_PENDING) return HRESULT_FROM_WIN32(GetLastError());
        if (!started) {
            const ULONGLONG now = GetTickCount64();
            const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
            const HANDLE waits[2] = {abort, done.get()};
            const DWORD r = WaitForMultipleObjects(2, waits, FALSE, left);
            if (r != WAIT_OBJECT_0 + 1) {
                CancelIoEx(pipe, &ov);
                DWORD ignored = 0;
                GetOverlappedResult(pipe, &ov, &ignored, TRUE);
                return r == WAIT_OBJECT_0 ? result::kAborted : result::kTimedOut;
            }
        }
        DWORD n = 0;
        if (!GetOverlappedResult(pipe, &ov, &n, TRUE)) return HRESULT_FROM_WIN32(GetLastError());
        if (n == 0 || n > want) return result::kBrokenTransfer;
        moved += n;
    }
    return S_OK;
}

}  // namespace qz_rivu::native_mf
