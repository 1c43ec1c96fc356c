#pragma once
// The plug-in's end of the camera pipe for one attempt, and transfer_message,
// which moves one whole NativeMfMessage over it with a time limit and an
// abort event. Owner of the pipe handle and of each transfer's own event.
#include "channel/win32/win_handle.h"
#include "obs-plugin/native_mf/native_mf_message.h"

#include <cstdint>
#include <optional>

namespace qz_rivu::native_mf {

class CameraServerPipe {
public:
    CameraServerPipe() = default;
    // Opens the camera pipe for reading and writing, not shared, existing
    // only, overlapped, with impersonation-level quality of service. Test
    // the result; error() says why it failed.
    static CameraServerPipe open();

    explicit operator bool() const noexcept { return static_cast<bool>(pipe_); }
    HANDLE handle() const noexcept { return pipe_.get(); }
    DWORD error() const noexcept { return error_; }
    // The process serving the pipe (GetNamedPipeServerProcessId).
    std::optional<uint32_t> server_process_id() const noexcept;
    // The server is still there: PeekNamedPipe succeeds.
    bool alive() const noexcept;

private:
    qz::UniqueHandle pipe_;
    DWORD error_ = 0;
};

enum class Transfer { Read, Write };

// All 1368 bytes of `message` read or written within `limit_ms` (counted
// from the call). S_OK; 0x800703E3 when `abort` is or becomes signalled;
// 0x800705B4 at the limit (the pending I/O is cancelled and its end
// awaited); 0x8007006D for a transfer of 0 bytes or more than asked; a
// Windows error as its HRESULT.
HRESULT transfer_message(HANDLE pipe, HANDLE abort, NativeMfMessage& message, Transfer direction, uint32_t limit_ms);

}  // namespace qz_rivu::native_mf
