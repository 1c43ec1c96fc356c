#include "obs-plugin/test_camera_server/camera_server.h"

#include "channel/shared_field.h"
#include "channel/win32/named_objects.h"
#include "channel/win32/sddl_attributes.h"
#include "obs-plugin/test_camera_server/camera_server_reply.h"
#include "obs-plugin/test_camera_server/camera_server_report.h"

#include <cstring>
#include <memory>

namespace camera_server {
namespace {

namespace mf = qz_rivu::native_mf;
using qz::shared_add;
using qz::shared_load;
using qz::shared_store;

// The Windows camera service's pipe is owned by LocalSystem.
constexpr wchar_t kPipeSddl[] = L"O:SYD:(A;;GA;;;SY)(A;;GA;;;WD)";
constexpr DWORD kMessageLimitMs = 2000;
constexpr DWORD kPollMs = 2;

int64_t now_qpc() {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

// The test's report, or a private one when the test made none.
class ReportView {
public:
    ReportView() {
        qz::NamedObject m = qz::open_named_mapping(kReportName, FILE_MAP_ALL_ACCESS);
        if (m) view_ = qz::map_view(m.handle.get(), FILE_MAP_ALL_ACCESS, sizeof(Report));
        if (view_ && view_.as<Report>()->magic != kReportMagic) view_.reset();
        if (!view_) own_ = std::make_unique<Report>();
    }
    Report& operator*() const { return view_ ? *view_.as<Report>() : *own_; }
    Report* operator->() const { return &**this; }

private:
    qz::MappedView view_;
    std::unique_ptr<Report> own_;
};

// One overlapped transfer on the pipe: started, then awaited with `stop`.
class PipeIo {
public:
    PipeIo() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    explicit operator bool() const { return static_cast<bool>(event_); }
    HANDLE event() const { return event_.get(); }

    // Starts reading (or writing) `bytes`; false when the call failed.
    bool start(HANDLE pipe, void* data, DWORD bytes, bool write) {
        ov_ = {};
        ov_.hEvent = event_.get();
        ResetEvent(event_.get());
        const BOOL done =
            write ? WriteFile(pipe, data, bytes, nullptr, &ov_) : ReadFile(pipe, data, bytes, nullptr, &ov_);
        return done || GetLastError() == ERROR_IO_PENDING;
    }
    // The bytes moved once the transfer has ended; 0 when it failed.
    DWORD finish(HANDLE pipe) {
        DWORD n = 0;
        return GetOverlappedResult(pipe, &ov_, &n, TRUE) ? n : 0;
    }
    void cancel(HANDLE pipe) {
        CancelIoEx(pipe, &ov_);
        finish(pipe);
    }

private:
    qz::UniqueHandle event_;
    OVERLAPPED ov_{};
};

// All of `bytes` moved within the limit, unless `stop` comes first.
bool transfer_whole(HANDLE pipe, HANDLE stop, void* data, DWORD bytes, bool write) {
    PipeIo io;
    auto* at = static_cast<unsigned char*>(data);
    for (DWORD moved = 0; moved < bytes;) {
        if (!io || !io.start(pipe, at + moved, bytes - moved, write)) return false;
        const HANDLE waits[2] = {stop, io.event()};
        if (WaitForMultipleObjects(2, waits, FALSE, kMessageLimitMs) != WAIT_OBJECT_0 + 1) {
            io.cancel(pipe);
            return false;
        }
        const DWORD n = io.finish(pipe);
        if (n == 0) return false;
        moved += n;
    }
    return true;
}

// One client's session, from its reply to its goodbye or its end.
class Session {
public:
    Session(const NativeMfMessage& hello, Report& report) : hello_(hello), report_(report) {}

    // The control block and the ring (from the test's RingKeeper);
    // then the reply. False when any of it fails.
    bool open(HANDLE pipe, HANDLE stop) {
        const SessionGuid& guid = hello_.sessionGuid;
        const uint64_t token = static_cast<uint64_t>(now_qpc()) << 1 | 1;
        qz::NamedObject mapping = qz::create_named_mapping(mf::control_block_name(guid), mf::kControlBlockBytes);
        if (!mapping || mapping.existed) return failed(1);
        mapping_ = std::move(mapping.handle);
        view_ = qz::map_view(mapping_.get(), FILE_MAP_ALL_ACCESS, mf::kControlBlockBytes);
        if (!view_) return failed(1);
        const NativeMfControlBlock head = make_control_block(token);
        std::memcpy(view_.get(), &head, sizeof head);

        shared_store(report_.width, hello_.width);
        shared_store(report_.height, hello_.height);
        if (!ring_made(guid)) return failed(3);
        stopEvent_ =
            qz::open_named_event(mf::stop_event_name(guid, hello_.processId, hello_.processCreationTime), SYNCHRONIZE)
                .handle;
        reply_ = make_reply(hello_, GetCurrentProcessId(), token, guid);
        if (!transfer_whole(pipe, stop, &reply_, sizeof reply_, true)) return failed(4);
        shared_store(report_.helloPid, hello_.processId);
        shared_add(report_.hellos, 1u);
        return true;
    }

    // Takes frames until the client says goodbye or goes, or `stop`.
    void run(HANDLE pipe, HANDLE stop) {
        PipeIo io;
        NativeMfMessage next{};
        DWORD got = 0;
        if (!io || !io.start(pipe, &next, sizeof next, false)) return;
        for (;;) {
            const HANDLE waits[2] = {stop, io.event()};
            const DWORD r = WaitForMultipleObjects(2, waits, FALSE, kPollMs);
            if (stopEvent_ && shared_load(report_.stopSeenQpc) == 0 &&
                WaitForSingleObject(stopEvent_.get(), 0) == WAIT_OBJECT_0)
                shared_store(report_.stopSeenQpc, now_qpc());
            if (r == WAIT_OBJECT_0) {
                io.cancel(pipe);
                return;
            }
            if (r != WAIT_OBJECT_0 + 1) continue;
            const DWORD n = io.finish(pipe);
            if (n == 0) return;  // the client went away
            got += n;
            if (got < sizeof next) {
                if (!io.start(pipe, reinterpret_cast<unsigned char*>(&next) + got, sizeof next - got, false)) return;
                continue;
            }
            answer(pipe, stop, next);
            return;
        }
    }

private:
    bool failed(uint32_t step) {
        shared_store(report_.failedStep, step);
        return false;
    }
    void answer(HANDLE pipe, HANDLE stop, NativeMfMessage& message) {
        const NativeMfMessage goodbye = mf::make_goodbye(reply_);
        if (std::memcmp(&message, &goodbye, sizeof goodbye) != 0) {
            shared_add(report_.otherMessages, 1u);
            return;
        }
        shared_store(report_.goodbyeQpc, now_qpc());
        shared_add(report_.goodbyes, 1u);
        transfer_whole(pipe, stop, &message, sizeof message, true);
    }

    // The test's RingKeeper makes the session's three textures.
    bool ring_made(const SessionGuid& guid) {
        qz::NamedObject wanted = qz::open_named_event(kRingWantedName, EVENT_MODIFY_STATE);
        qz::NamedObject ready = qz::open_named_event(kRingReadyName, SYNCHRONIZE);
        if (!wanted || !ready) return false;
        std::memcpy(&report_.ringGuid, &guid, sizeof guid);
        const uint32_t request = shared_add(report_.ringRequests, 1u);
        SetEvent(wanted.handle.get());
        return WaitForSingleObject(ready.handle.get(), kMessageLimitMs) == WAIT_OBJECT_0 &&
               shared_load(report_.ringsMade) == request;
    }

    NativeMfMessage hello_;
    NativeMfMessage reply_{};
    Report& report_;
    qz::UniqueHandle mapping_;
    qz::MappedView view_;
    qz::UniqueHandle stopEvent_;
};

void serve_client(HANDLE pipe, HANDLE stop, Report& report) {
    NativeMfMessage hello{};
    if (!transfer_whole(pipe, stop, &hello, sizeof hello, false) || !hello_well_formed(hello) ||
        !mf::spec_valid({hello.width, hello.height, hello.fpsNumerator, hello.fpsDenominator})) {
        shared_add(report.badHellos, 1u);
        return;
    }
    Session session(hello, report);
    if (session.open(pipe, stop)) session.run(pipe, stop);
    shared_add(report.sessionsEnded, 1u);
}

// Waits for a client on `pipe`; false on `stop` or a failure.
bool await_client(HANDLE pipe, HANDLE stop) {
    PipeIo io;
    OVERLAPPED ov{};
    ov.hEvent = io.event();
    if (!io) return false;
    if (ConnectNamedPipe(pipe, &ov) || GetLastError() == ERROR_PIPE_CONNECTED) return true;
    if (GetLastError() != ERROR_IO_PENDING) return false;
    const HANDLE waits[2] = {stop, io.event()};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        DWORD ignored = 0;
        return GetOverlappedResult(pipe, &ov, &ignored, FALSE) != FALSE;
    }
    CancelIoEx(pipe, &ov);
    DWORD ignored = 0;
    GetOverlappedResult(pipe, &ov, &ignored, TRUE);
    return false;
}

}  // namespace

void serve(HANDLE stop) {
    ReportView report;
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    shared_store(report->qpcFrequency, static_cast<int64_t>(f.QuadPart));
    shared_store(report->serverPid, static_cast<uint32_t>(GetCurrentProcessId()));
    qz::SddlAttributes security(kPipeSddl);
    while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
        qz::UniqueHandle pipe(CreateNamedPipeW(mf::kCameraPipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, mf::kMessageBytes,
                                               mf::kMessageBytes, 0, security ? security.get() : nullptr));
        if (!pipe) {
            WaitForSingleObject(stop, 100);
            continue;
        }
        if (!await_client(pipe.get(), stop)) continue;
        shared_add(report->connections, 1u);
        serve_client(pipe.get(), stop, *report);
        DisconnectNamedPipe(pipe.get());
    }
}

}  // namespace camera_server
