// run_native_mf_session: the Publisher's session thread. Each attempt opens
// the camera pipe, verifies the server, waits for the device of OBS's
// frames, registers the Media Foundation camera as a receiver of camera 1,
// exchanges hello and reply, opens the server's ring and publishes the
// session to the graphics thread; it holds the session while the server is
// there and nothing else ends it, and says goodbye on a stop that asks for
// it. Every failure closes the pipe; the next attempt follows after
// retry_delay_ms.
#include "obs-plugin/native_mf/camera_server_pipe.h"
#include "obs-plugin/native_mf/camera_server_verify.h"
#include "obs-plugin/native_mf/publisher.h"

#include "channel/gates.h"
#include "channel/win32/d3d_adapter.h"
#include "obs-plugin/core/log_throttle.h"
#include "obs-plugin/obs_api/obs_log.h"

#include <exception>

namespace qz_rivu::native_mf {

using Microsoft::WRL::ComPtr;

namespace {

constexpr uint32_t kTransferLimitMs = 2000;
constexpr uint32_t kGoodbyeLimitMs = 300;
constexpr uint32_t kHoldPollMs = 200;
constexpr uint32_t kDevicePollMs = 10;
constexpr uint32_t kAdmissionWaitMs = 1000;
constexpr uint32_t kConsumerLimit = 5;  // receiving applications per camera
constexpr uint32_t kCamera = 0;         // camera 1

unsigned long hex(int32_t v) { return static_cast<unsigned long>(static_cast<uint32_t>(v)); }

// Registers the Media Foundation camera as a receiving application of
// camera 1: under the admission gate, when this process is none yet and
// the camera's limit has room.
bool register_receiver(qz::MachinePresence& presence) {
    qz::AdmissionGateHolder gate = qz::acquire_admission_gate(kAdmissionWaitMs);
    if (!gate.owned()) return false;
    qz::PeerCount peers;
    if (!qz::for_each_process([&](uint32_t pid) { return qz::count_presence_peer(kCamera, pid, peers); }) ||
        peers.sawSelf)
        return false;
    return presence.register_presence(qz::PresenceRole::Consumer, kCamera, kConsumerLimit) ==
           qz::PresenceResult::Registered;
}

}  // namespace

void Publisher::run_native_mf_session() {
    uint32_t refusals = 0;
    for (uint32_t delay = kRetryMs; WaitForSingleObject(wake_.get(), delay) == WAIT_TIMEOUT;) {
        Outcome outcome = Outcome::Refused;
        try {
            outcome = attempt();
        } catch (const std::exception& e) {
            LOG_NATIVE_MF(LOG_ERROR, "Session attempt failed: %s", e.what());
            lastResult_ = result::kThrew;
        } catch (...) {
            lastResult_ = result::kThrew;
        }
        if (outcome == Outcome::Stopped) return;
        refusals = outcome == Outcome::Refused ? refusals + 1 : 0;
        delay = retry_delay_ms(refusals);
    }
}

Publisher::Outcome Publisher::attempt() {
    CameraServerPipe pipe = CameraServerPipe::open();
    if (!pipe) {
        stage_ = NativeMfStage::PipeNotOpened;
        if (lastLoggedStage_ != NativeMfStage::PipeNotOpened) {
            LOG_NATIVE_MF(LOG_INFO, "No camera server (stage=1 error=%lu); looking again every %u ms", pipe.error(),
                          kRetryMs);
            lastLoggedStage_ = NativeMfStage::PipeNotOpened;
            repeats_ = 0;
        }
        return Outcome::NoServer;
    }
    stage_ = NativeMfStage::PipeOpened;
    const Outcome outcome = verified_attempt(pipe);
    // Whatever ended the attempt: no frames are wanted, nothing is left.
    active_ = false;
    drop_session();
    return outcome;
}

Publisher::Outcome Publisher::verified_attempt(CameraServerPipe& pipe) {
    const std::optional<uint32_t> server = pipe.server_process_id();
    if (!server) {
        lastResult_ = result::kNotVerified;
        return fail(NativeMfStage::PipeOpened, result::kNotVerified);
    }
    serverPid_ = *server;
    if (const NativeMfStage refused = verify_camera_server(*server, pipe.handle()); refused != NativeMfStage::None) {
        stage_ = refused;
        return fail(refused, result::kNotVerified);
    }

    active_ = true;  // from now on OBS's frames come, and with them the device
    const ComPtr<ID3D11Device> device = wait_for_device();
    if (!device) return Outcome::Stopped;
    auto session = std::make_shared<Session>();
    session->device = device;
    if (!register_receiver(session->presence)) {
        stage_ = NativeMfStage::RegistrationRefused;
        return fail(NativeMfStage::RegistrationRefused, result::kRefused);
    }

    stage_ = NativeMfStage::AdapterIdentified;
    const std::optional<LUID> luid = qz::device_adapter_luid(device.Get());
    if (!luid) return fail(NativeMfStage::AdapterIdentified, E_FAIL);
    NativeMfMessage hello = make_hello(spec_, pid_, creationTime_, sessionGuid_, luid->LowPart, luid->HighPart);

    stage_ = NativeMfStage::WritingHello;
    LOG_NATIVE_MF(LOG_INFO, "Hello stage=4 server-pid=%lu %ux%u @ %u/%u fps adapter=%08lX:%08lX",
                  static_cast<unsigned long>(*server), hello.width, hello.height, hello.fpsNumerator,
                  hello.fpsDenominator, static_cast<unsigned long>(hello.adapterLuidHigh),
                  static_cast<unsigned long>(hello.adapterLuidLow));
    NativeMfMessage sent = hello;
    if (const HRESULT hr = transfer_message(pipe.handle(), wake_.get(), sent, Transfer::Write, kTransferLimitMs);
        FAILED(hr))
        return transfer_failed(NativeMfStage::WritingHello, hr);
    stage_ = NativeMfStage::ReadingReply;
    NativeMfMessage reply{};
    if (const HRESULT hr = transfer_message(pipe.handle(), wake_.get(), reply, Transfer::Read, kTransferLimitMs);
        FAILED(hr))
        return transfer_failed(NativeMfStage::ReadingReply, hr);
    if (const std::optional<Refusal> refusal = refuse_reply(reply, hello, *server)) {
        stage_ = refusal->stage;
        return fail(refusal->stage, refusal->result);
    }
    session->reply = reply;

    stage_ = NativeMfStage::OpeningDevice1;
    if (const HRESULT hr = device.As(&session->device1); FAILED(hr)) return fail(NativeMfStage::OpeningDevice1, hr);
    stage_ = NativeMfStage::OpeningControlBlock;
    NativeMfRing::Opening ring = NativeMfRing::open(device.Get(), reply, spec_);
    if (!ring.ring) {
        stage_ = ring.stage;
        return fail(ring.stage, ring.hr);
    }
    session->ring = std::move(ring.ring);

    stage_ = NativeMfStage::Running;
    lastResult_ = S_OK;
    {
        std::lock_guard lock(mutex_);
        if (device_ != session->device) {
            // OBS's device changed while the session was made: made again.
            LOG_NATIVE_MF(LOG_INFO, "The frames' device changed while the session was made; starting again");
            return Outcome::NoServer;
        }
        deviceChanged_ = false;
        session_ = session;
    }
    LOG_NATIVE_MF(LOG_INFO, "Session running stage=11 server-pid=%lu token=0x%016llX",
                  static_cast<unsigned long>(*server), static_cast<unsigned long long>(reply.sessionToken));
    lastLoggedStage_ = NativeMfStage::Running;
    repeats_ = 0;
    session.reset();
    hold_session(pipe);
    return WaitForSingleObject(wake_.get(), 0) == WAIT_OBJECT_0 ? Outcome::Stopped : Outcome::NoServer;
}

ComPtr<ID3D11Device> Publisher::wait_for_device() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (device_) return device_;
        }
        if (WaitForSingleObject(wake_.get(), kDevicePollMs) == WAIT_OBJECT_0) return nullptr;
    }
}

void Publisher::hold_session(CameraServerPipe& pipe) {
    const char* why = "stop";
    for (;;) {
        if (WaitForSingleObject(wake_.get(), kHoldPollMs) == WAIT_OBJECT_0) break;
        if (deviceChanged_) {
            why = "the frames' device changed";
            break;
        }
        if (!pipe.alive()) {
            why = "the camera server went away";
            break;
        }
    }
    NativeMfMessage reply{};
    {
        std::lock_guard lock(mutex_);
        if (session_) reply = session_->reply;
        session_.reset();
    }
    const Diagnostics d = diagnostics();
    LOG_NATIVE_MF(LOG_INFO, "Session ended (%s): delivered=%llu dropped=%llu", why,
                  static_cast<unsigned long long>(d.delivered), static_cast<unsigned long long>(d.dropped));
    if (notify_ && reply.sessionToken != 0) say_goodbye(pipe, reply);
}

void Publisher::say_goodbye(CameraServerPipe& pipe, const NativeMfMessage& reply) {
    // The wake event is set by now: each direction gets an event of its own
    // that nothing sets, and its 300 ms.
    qz::UniqueHandle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!never) return;
    NativeMfMessage goodbye = make_goodbye(reply);
    const HRESULT sent = transfer_message(pipe.handle(), never.get(), goodbye, Transfer::Write, kGoodbyeLimitMs);
    NativeMfMessage answer{};
    const HRESULT answered =
        SUCCEEDED(sent) ? transfer_message(pipe.handle(), never.get(), answer, Transfer::Read, kGoodbyeLimitMs) : sent;
    LOG_NATIVE_MF(LOG_INFO, "Goodbye sent hr=0x%08lX answer hr=0x%08lX", hex(sent), hex(answered));
}

Publisher::Outcome Publisher::fail(NativeMfStage stage, int32_t hr) {
    lastResult_ = hr;
    failedStage_ = stage;
    // Said when it changes, and every 600th time in a row.
    if (stage != lastLoggedStage_ || hr != lastLoggedResult_) repeats_ = 0;
    if (log_due(++repeats_))
        LOG_NATIVE_MF(LOG_WARNING, "Attempt failed stage=%u hr=0x%08lX (%llu in a row)", stage_number(stage), hex(hr),
                      static_cast<unsigned long long>(repeats_));
    lastLoggedStage_ = stage;
    lastLoggedResult_ = hr;
    return Outcome::Refused;
}

Publisher::Outcome Publisher::transfer_failed(NativeMfStage stage, int32_t hr) {
    if (hr != result::kAborted) return fail(stage, hr);
    lastResult_ = hr;  // a stop: nothing to say about it
    failedStage_ = stage;
    return Outcome::Stopped;
}

void Publisher::drop_session() noexcept {
    std::lock_guard lock(mutex_);
    session_.reset();
}

}  // namespace qz_rivu::native_mf
