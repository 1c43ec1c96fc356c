// Paced sample delivery: one sample per frame interval of the connected
// format while the graph is paused or running, the newest relay frame or
// the standby picture, stream times from 0.
#include "filter/camera/rgb_virtual_cam_filter.h"

#include "channel/settings/instance_settings.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// Lets the code build with SDK headers that lack the flag; make_pacing_timer copes with a system
// that refuses it.
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace qz {
namespace {

class SteadyClock {
public:
    SteadyClock() {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        // Keeps the divisor in now_ns from being zero.
        freq_ = f.QuadPart > 0 ? f.QuadPart : 1;
    }
    int64_t now_ns() const {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        // Seconds and remainder are scaled apart, as the full tick count times 1e9 could overflow.
        return (c.QuadPart / freq_) * 1000000000LL + (c.QuadPart % freq_) * 1000000000LL / freq_;
    }

private:
    int64_t freq_;
};

// Falls back to an ordinary timer, and may return an empty handle, in which case delivery_thread
// paces itself by wait timeouts.
UniqueHandle make_pacing_timer() {
    UniqueHandle t(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!t) t.reset(CreateWaitableTimerW(nullptr, FALSE, nullptr));
    return t;
}

}  // namespace

// The newest relay frame of the connected format and size; false when there
// is none (the caller shows the standby picture).
bool RgbVirtualCamFilter::read_relay_frame(SubtypeCode subtype, uint8_t* dest, uint64_t bytes, int32_t width,
                                           int32_t height) {
    RelayReadContext ctx;
    // A live picture needs both a running graph and an admitted camera.
    ctx.live = running_.load() && admitted_.load();
    ctx.producerClosed = pump_.close_state().closed();
    ctx.closeNs = pump_.close_state().close_ns();
    ctx.instanceIndex = index_;
    ctx.width = uint32_t(width);
    ctx.height = uint32_t(height);
    // The group's relays while the camera's read-back owner takes part in
    // one (read_relay_frame tests that), else the camera's own.
    ctx.groupName = [this] { return deliveryGroup_.read(index_).name; };
    // The qualifier is needed: the member of the same name would otherwise hide the free function.
    return qz::read_relay_frame(relay_, ctx, subtype, dest, bytes, nullptr, nullptr);
}

void RgbVirtualCamFilter::delivery_thread() noexcept {
    // Published so that Stop and change_state can recognise calls made from this thread.
    deliveryThreadId_.store(GetCurrentThreadId());
    const SteadyClock clock;
    UniqueHandle timer = make_pacing_timer();
    int64_t deadline = clock.now_ns();
    int64_t stream_time = 0;
    bool started = false;
    uint64_t seen_admission = 0;
    uint64_t next_refresh = 0;

    while (WaitForSingleObject(exit_.get(), 0) == WAIT_TIMEOUT) {
        if (!running_.load()) {
            relay_.close();
            deliveryGroup_.close();
            // exit_ comes first because the lowest signalled index wins, so the thread ends even
            // when run_ is set as well.
            HANDLE idle[2] = {exit_.get(), run_.get()};
            if (WaitForMultipleObjects(2, idle, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
            started = false;
            stream_time = 0;
            deadline = clock.now_ns();
            continue;
        }
        // Held to the end of the turn, pacing wait included, so admission cannot change in the
        // middle of a frame.
        std::unique_lock<std::mutex> admission(admissionLock_);
        // Stop may have cleared the flag while this thread waited for the lock.
        if (!running_.load()) continue;
        uint64_t count = admissionCount_.load();
        // The count reveals a Stop and new Pause that passed between two turns without running_
        // being seen false; stream time then restarts at 0.
        if (!started || count != seen_admission) {
            started = true;
            seen_admission = count;
            stream_time = 0;
            deadline = clock.now_ns();
            // Forces the settings to be read in this very turn.
            next_refresh = 0;
        }
        if (GetTickCount64() >= next_refresh) {
            // A failed read counts as disabled. Settings are looked at about twice a second, not
            // for each frame.
            bool enabled = false;
            try {
                enabled = instance_enabled(read_instance_settings(), index_);
            } catch (...) {
            }
            // The exchange returns the former value, so the cleanup runs only on a change,
            // dropping the standby picture and relay state kept from before.
            if (admitted_.exchange(enabled) != enabled) {
                standby_.discard();
                relay_.close();
                deliveryGroup_.close();
                release_readback_state();
                SetEvent(wake_.get());
            }
            next_refresh = GetTickCount64() + 500;
        }

        DShow::PinFormat f = pin().current_format();
        int64_t interval = f.avgTimePerFrame > 1 ? f.avgTimePerFrame : 1;
        // Without a buffer no sample goes out and stream time stands still, but the pacing below
        // still runs.
        if (uint8_t* buffer = pin().begin_sample(f.frameBytes, f.generation)) {
            bool live = false;
            try {
                live = read_relay_frame(f.subtype, buffer, f.frameBytes, f.width, f.height);
                if (!live) fill_standby_frame(standby_, f.subtype, buffer, uint32_t(f.width), uint32_t(f.height));
            } catch (...) {
                // An exception while filling still yields a complete frame, in black.
                fill_black_frame(f.subtype, buffer, uint32_t(f.width), uint32_t(f.height));
            }
            pin().deliver_sample(stream_time, stream_time + interval);
            // With an interval of 333,333 the samples run 0 to 333,333, then 333,333 to 666,666,
            // without gaps.
            stream_time += interval;
        }

        // Turns 100 ns units into nanoseconds: 333,333 becomes 33,333,300.
        const int64_t step = interval * 100;
        int64_t now = clock.now_ns();
        deadline += step;
        // A short delay is caught up by skipping waits; a longer one is dropped, to avoid a burst.
        // With a 33 ms step, a deadline 20 ms behind is kept, while one 67 ms behind is moved to
        // now.
        if (deadline < now - step) deadline = now;
        int64_t remaining = deadline - now;
        if (remaining > 0) {
            if (timer) {
                LARGE_INTEGER due;
                // A negative due time is relative, in 100 ns units: 33,333,300 ns gives -333,333.
                // The minimum of 1 keeps it from becoming zero, which is not relative.
                due.QuadPart = -(remaining / 100 > 1 ? remaining / 100 : 1);
                if (SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
                    HANDLE waits[3] = {exit_.get(), timer.get(), stop_.get()};
                    WaitForMultipleObjects(3, waits, FALSE, INFINITE);
                }
            } else {
                HANDLE waits[2] = {exit_.get(), stop_.get()};
                // Rounds up to whole milliseconds, so 33,333,300 ns waits 34 ms and a short
                // remainder does not become a zero timeout.
                WaitForMultipleObjects(2, waits, FALSE, DWORD((remaining + 999999) / 1000000));
            }
        }
    }
}

}  // namespace qz
