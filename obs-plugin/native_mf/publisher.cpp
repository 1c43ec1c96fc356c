// Publisher: starting and stopping the session thread, and the frames the
// graphics thread hands over. The session thread itself is in
// publisher_session.cpp.
#include "obs-plugin/native_mf/publisher.h"

#include "channel/liveness.h"
#include "channel/win32/named_objects.h"
#include "obs-plugin/obs_api/obs_log.h"

#include <objbase.h>

#include <cstring>

namespace qz_rivu::native_mf {

using Microsoft::WRL::ComPtr;

namespace {

// The session's size (the reply's, which is the hello's).
bool frame_fits(ID3D11Texture2D* frame, const NativeMfMessage& reply) {
    D3D11_TEXTURE2D_DESC d{};
    frame->GetDesc(&d);
    // TYPELESS is accepted beside UNORM because both belong to one Direct3D format family, between
    // which a copy needs no conversion.
    return d.Width == reply.width && d.Height == reply.height &&
           (d.Format == DXGI_FORMAT_B8G8R8A8_UNORM || d.Format == DXGI_FORMAT_B8G8R8A8_TYPELESS) && d.MipLevels == 1 &&
           d.ArraySize == 1 && d.SampleDesc.Count == 1;
}

}  // namespace

Publisher::~Publisher() {
    if (!thread_) return;
    // Process exit without unload: left to the process's end, see above.
    (void)new std::shared_ptr<Session>(std::move(session_));
    (void)device_.Detach();
}

bool Publisher::start(const MediaFoundationSpec& spec) {
    // Joins any earlier session thread first: the plain fields written below are read by that
    // thread without a lock.
    stop(false);
    if (!spec_valid(spec)) return false;
    spec_ = spec;
    notify_ = false;
    deviceChanged_ = false;
    frameSequence_ = 0;
    delivered_ = 0;
    dropped_ = 0;
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) return false;
    static_assert(sizeof guid == sizeof sessionGuid_);
    std::memcpy(&sessionGuid_, &guid, sizeof guid);
    pid_ = GetCurrentProcessId();
    creationTime_ = qz::process_creation_time(GetCurrentProcess());
    qz::NamedObject stop_event =
        qz::create_named_event(stop_event_name(sessionGuid_, pid_, creationTime_), {.manualReset = true});
    // An event that already existed belongs to someone else, so it is not adopted; the local
    // handle closes on return.
    if (!stop_event || stop_event.existed) return false;
    stopEvent_ = std::move(stop_event.handle);
    // Manual reset, because several waits of the session thread look at it in turn: the one that
    // ends hold_session must leave it set for the check that then reports Stopped.
    wake_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!wake_) {
        stopEvent_.reset();
        return false;
    }
    thread_.reset(CreateThread(nullptr, 0, thread_main, this, 0, nullptr));
    if (!thread_) {
        // Without a thread there is nothing to join; stop just closes both events.
        stop(false);
        return false;
    }
    LOG_NATIVE_MF(LOG_INFO, "Session thread started for %ux%u @ %u/%u fps", spec.width, spec.height, spec.fpsNumerator,
                  spec.fpsDenominator);
    return true;
}

bool Publisher::stop(bool notify) {
    // Read before the wake, since the session thread clears active_ as its attempt ends.
    const bool was_active = active_;
    if (notify && stopEvent_) SetEvent(stopEvent_.get());
    // Stored before the wake event is set, so that hold_session finds the new value when it
    // decides on a goodbye.
    notify_ = notify;
    if (wake_) SetEvent(wake_.get());
    if (thread_) {
        // Joined without holding mutex_: the ending thread takes that lock itself in drop_session,
        // and would never finish if it were held here.
        WaitForSingleObject(thread_.get(), INFINITE);
        thread_.reset();
        const Diagnostics d = diagnostics();
        LOG_NATIVE_MF(LOG_INFO, "Session thread ended: delivered=%llu dropped=%llu last-result=0x%08lX",
                      static_cast<unsigned long long>(d.delivered), static_cast<unsigned long long>(d.dropped),
                      static_cast<unsigned long>(d.lastResult));
    }
    {
        std::lock_guard lock(mutex_);
        session_.reset();
        device_.Reset();
    }
    wake_.reset();
    stopEvent_.reset();
    active_ = false;
    return was_active;
}

bool Publisher::hand_over(ID3D11DeviceContext* context, ID3D11Texture2D* frame, uint64_t timestamp_ns) noexcept {
    if (!active_ || !context || !frame) return false;
    ComPtr<ID3D11Device> frame_device, context_device;
    frame->GetDevice(&frame_device);
    context->GetDevice(&context_device);
    if (frame_device != context_device) {
        lastResult_ = result::kInvalid;
        ++dropped_;
        return false;
    }
    std::shared_ptr<Session> session;
    {
        // A lock held by the session thread costs this one frame rather than making OBS's graphics
        // thread wait.
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock) {
            ++dropped_;
            return false;
        }
        if (device_ != frame_device) {
            // The first device only supplies one; another one replaces it.
            if (device_) deviceChanged_ = true;
            // Stored even when there is no session yet: this is the device wait_for_device polls
            // for, so the first frames start the handshake though none of them is delivered.
            device_ = frame_device;
            session_.reset();
        }
        // This own reference keeps the ring alive through the copy below, which runs outside the
        // lock while the session thread may drop session_.
        session = session_;
    }
    // Still connecting: not counted as dropped.
    if (!session) return false;
    if (session->device != frame_device || !frame_fits(frame, session->reply)) {
        ++dropped_;
        return false;
    }
    HRESULT hr = S_OK;
    // Both counters belong to the Publisher, so frame numbers run on when the server reconnects;
    // start sets only the sequence back to 0.
    switch (session->ring->copy_frame(context, frame, timestamp_ns, roundRobin_, frameSequence_, hr)) {
        case NativeMfRing::Copy::Taken: ++delivered_; return true;
        case NativeMfRing::Copy::Failed: lastResult_ = hr; break;
        // A busy ring is no error: the frame counts as dropped and lastResult_ stays as it was.
        case NativeMfRing::Copy::Busy: break;
    }
    ++dropped_;
    return false;
}

Publisher::Diagnostics Publisher::diagnostics() const noexcept {
    // Each value is loaded on its own, so a frame arriving meanwhile may show in one counter and
    // not in another.
    return {delivered_, dropped_, lastResult_, stage_, failedStage_, serverPid_};
}

DWORD WINAPI Publisher::thread_main(void* self) {
    static_cast<Publisher*>(self)->run_native_mf_session();
    return 0;
}

}  // namespace qz_rivu::native_mf
