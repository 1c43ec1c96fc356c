#pragma once
// The plug-in's client of the Media Foundation camera server, for camera 1
// (one, module-wide). While an RGB32 output to camera 1 runs, its session
// thread connects to the camera pipe, verifies the server, registers the
// Media Foundation camera as a receiving application of camera 1, exchanges
// hello and reply and opens the server's ring; OBS's graphics thread then
// hands it every RGB32 frame. A server that goes away, refuses or answers
// wrongly is tried again (after a wait that grows while it refuses); a stop
// says goodbye when asked to.
//
// Owner of the session thread, the wake event (unnamed) and the named stop
// event "<base>.Stop.<pid>.<ctime>", the device of the frames (one
// reference) and the current session: the server's reply, its ring, the
// receiver registration. Threads: start and stop on OBS's user-interface
// thread, never inside OBS's graphics context or the output state lock
// (stop joins the session thread, which may wait up to a second for the
// admission gate and 2 x 300 ms to say goodbye); hand_over on the graphics
// thread, which only tries the Publisher lock; the session thread takes
// device and session only under that lock.
#include "channel/machine_presence.h"
#include "channel/win32/win_handle.h"
#include "obs-plugin/native_mf/native_mf_message.h"
#include "obs-plugin/native_mf/native_mf_ring.h"
#include "obs-plugin/native_mf/native_mf_stage.h"

#include <d3d11_1.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qz_rivu::native_mf {

class CameraServerPipe;

class Publisher {
public:
    Publisher() = default;
    // After stop nothing is left. At a process exit without unload the
    // session thread is gone already and its objects are left to the
    // process's end: releasing Direct3D objects there hangs the exit.
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // A new session of `spec` (after stopping any earlier one without
    // goodbye): false when its size or rate is not valid or the GUID, the named stop
    // event (which must not exist yet), the wake event or the thread cannot
    // be made.
    bool start(const MediaFoundationSpec& spec);
    // With `notify`, the stop event is set and the session says goodbye;
    // the thread is joined, session and device dropped, the events closed.
    // Returns whether a verified server was connected.
    bool stop(bool notify);

    // A verified server is connected: frames are wanted.
    bool active() const noexcept { return active_.load(); }

    // Graphics thread, while active: the frame (a texture on the device of
    // `context`) into the ring. True when the session took it. The first
    // device supplied becomes the session's; another one ends the session,
    // which the session thread then makes anew.
    bool hand_over(ID3D11DeviceContext* context, ID3D11Texture2D* frame, uint64_t timestamp_ns) noexcept;

    struct Diagnostics {
        uint64_t delivered = 0;
        uint64_t dropped = 0;
        int32_t lastResult = 0;
        NativeMfStage stage = NativeMfStage::None;
        NativeMfStage failedStage = NativeMfStage::None;
        uint32_t serverPid = 0;
    };
    Diagnostics diagnostics() const noexcept;

private:
    struct Session;
    enum class Outcome {
        NoServer,  // no pipe, or a session that ended: looked for again soon
        Refused,   // the server's side refused or failed: waited for longer
        Stopped,   // the wake event came: the thread ends
    };

    static DWORD WINAPI thread_main(void* self);
    void run_native_mf_session();  // the session thread
    Outcome attempt();             // one connection, from opening the pipe to its end
    Outcome verified_attempt(CameraServerPipe& pipe);
    Microsoft::WRL::ComPtr<ID3D11Device> wait_for_device();
    void hold_session(CameraServerPipe& pipe);
    void say_goodbye(CameraServerPipe& pipe, const NativeMfMessage& reply);
    // Step 14 of an attempt: the failed stage and its result kept (and
    // logged when they change); Refused.
    Outcome fail(NativeMfStage stage, int32_t hr);
    // A transfer's failure; the wake event's abort is a stop.
    Outcome transfer_failed(NativeMfStage stage, int32_t hr);
    void drop_session() noexcept;

    MediaFoundationSpec spec_;
    SessionGuid sessionGuid_{};
    uint32_t pid_ = 0;
    uint64_t creationTime_ = 0;
    qz::UniqueHandle wake_;       // manual reset: stop
    qz::UniqueHandle stopEvent_;  // named: tells the server this session ends
    qz::UniqueHandle thread_;

    std::mutex mutex_;  // the Publisher lock: device_, session_
    Microsoft::WRL::ComPtr<ID3D11Device> device_;
    std::shared_ptr<Session> session_;

    std::atomic<bool> active_{false};
    std::atomic<bool> notify_{false};
    std::atomic<bool> deviceChanged_{false};
    std::atomic<uint32_t> roundRobin_{0};
    std::atomic<uint64_t> frameSequence_{0};
    std::atomic<uint64_t> delivered_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<int32_t> lastResult_{0};
    std::atomic<NativeMfStage> stage_{NativeMfStage::None};
    std::atomic<NativeMfStage> failedStage_{NativeMfStage::None};
    std::atomic<uint32_t> serverPid_{0};
    // Throttling of the attempt's log lines (session thread only).
    NativeMfStage lastLoggedStage_ = NativeMfStage::None;
    int32_t lastLoggedResult_ = 0;
    uint64_t repeats_ = 0;
};

// One connection's state, shared by the session thread and, once
// published, the graphics thread.
struct Publisher::Session {
    NativeMfMessage reply{};
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11Device1> device1;
    qz::MachinePresence presence;  // the Media Foundation camera, receiver of camera 1
    std::unique_ptr<NativeMfRing> ring;
};

}  // namespace qz_rivu::native_mf
