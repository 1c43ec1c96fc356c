/*
 * Runs the pump thread: one cycle under the lock, then a wait that depends on how the cycle ended.
 * A cycle refreshes the snapshot and the demand events, tries for the consumer lease, settles the
 * group role, and then moves a frame from the enabled intake into a relay slot. Steps that fail
 * end the cycle early, and the next one tries again. The choice of format is renewed at intervals,
 * and setting nextChoiceTick_ to 0 forces it at the next opportunity.
 */
#include "filter/readback/readback_pump.h"

#include "filter/log/format_text.h"
#include "filter/readback/producer_geometry.h"
#include "filter/readback/pump_pacing.h"
#include "channel/liveness.h"

#include <algorithm>

namespace qz::readback {
namespace {

bool is_rgb(SubtypeCode subtype) noexcept { return channel_format_of(subtype) == ChannelFormat::RGB32; }

uint64_t tick_ms() noexcept { return GetTickCount64(); }

uint64_t qpc_now() noexcept {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return static_cast<uint64_t>(c.QuadPart);
}

// Falls back to an ordinary timer where the high-resolution kind cannot be created. Both kinds are
// auto-reset, so a wait consumes the signal. If neither can be made the handle is empty and run
// uses the timeout of its wait instead.
UniqueHandle make_pump_timer() {
    constexpr DWORD kHighResolution = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    UniqueHandle t(CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS));
    if (!t) t.reset(CreateWaitableTimerW(nullptr, FALSE, nullptr));
    return t;
}

}  // namespace

// The index is clamped to 3 and index_ is declared before the members built from it, so they all
// get the clamped value.
ReadbackPump::ReadbackPump(uint32_t index, std::wstring displayName, LogSink log, ConnectedFn connected)
    : index_(index > 3 ? 3 : index),
      displayName_(std::move(displayName)),
      log_(log),
      connected_(std::move(connected)),
      snapshot_(index_),
      rgb_(index_, log),
      nv12_(index_, ChannelFormat::NV12, log),
      yuy2_(index_, ChannelFormat::YUY2, log) {}

ReadbackPump::~ReadbackPump() { release_state(); }

void ReadbackPump::log(const std::wstring& line) const {
    if (log_) log_(line);
}

void ReadbackPump::disable_intakes() noexcept {
    rgb_.disable();
    nv12_.disable();
    yuy2_.disable();
}

void ReadbackPump::close_writer_relays() noexcept {
    mainRelay_.close();
    nv12Relay_.close();
}

void ReadbackPump::leave_group() noexcept {
    roles_.drop();
    groupRole_.store(ReadbackGroupRoles::Role::None, std::memory_order_release);
}

// Takes the lock and so waits for a running cycle to end; calling it with the lock held would
// deadlock. The relays close before the lease goes, so the next lease holder does not meet this
// one still writing.
void ReadbackPump::release_state() noexcept {
    std::lock_guard<std::mutex> guard(lock_);
    disable_intakes();
    close_writer_relays();
    cameraDemand_.release();
    groupDemand_.release();
    leave_group();
    currentGroup_.clear();
    groupReader_.close();
    lease_.release();
    owner_.store(false, std::memory_order_release);
    nextChoiceTick_ = 0;
}

// Follows the producer's own format, size and rate while one is live, else the graph's connected
// format. Afterwards at most one of the three intakes is enabled, which read_back relies on when
// it picks its source.
void ReadbackPump::choose(const ConnectedFormat& connected) {
    Choice c;
    const ChannelFacts facts = read_channel_facts(index_);
    if (facts.live_producer()) {
        c.subtype = choose_active_subtype(facts.rgb32, facts.nv12, facts.yuy2);
        const HeaderGeometry g = read_header_geometry(channel_format_of(c.subtype), index_);
        c.width = g.width;
        c.height = g.height;
        c.fpsNumerator = g.fpsNumerator;
        c.fpsDenominator = g.fpsDenominator;
    } else {
        c.subtype = connected.subtype;
        c.width = connected.width;
        c.height = connected.height;
        // The frame time is in 100 ns units and the division truncates: 166666 gives 60, 400000
        // gives 25. The lower bound of 1 prevents a division by zero.
        c.fpsNumerator = static_cast<uint32_t>(10000000 / std::max<int64_t>(connected.avgTimePerFrame, 1));
        c.fpsDenominator = 1;
    }
    // Both stay false for an NV12 or YUY2 producer, so set_demand then drops the RGB ring and the
    // NV12 pass.
    bool rgbNeeded = false, nv12Needed = false;
    if (is_rgb(c.subtype)) {
        rgbNeeded = demand_exists(index_, ChannelFormat::RGB32, c.width, c.height, currentGroup_);
        nv12Needed = demand_exists(index_, ChannelFormat::NV12, c.width, c.height, currentGroup_);
    }
    if (rgbNeeded != rgb_.rgb_demand() || nv12Needed != rgb_.nv12_demand()) {
        log(format_line(L"RGB_OUTPUT_DEMAND rgb=%u nv12=%u instance=%u", rgbNeeded ? 1u : 0u, nv12Needed ? 1u : 0u,
                        index_ + 1));
        // A cleared demand releases the RGB staging ring or the NV12 pass.
        rgb_.set_demand(rgbNeeded, nv12Needed);
    }
    if (!nv12Needed) nv12Relay_.close();
    // For the other formats the main relay stays open, because the texture intake writes into it.
    if (is_rgb(c.subtype) && !rgbNeeded) mainRelay_.close();
    choice_ = c;
    rgb_.configure(c.width, c.height, c.fpsNumerator, c.fpsDenominator);
    if (is_rgb(c.subtype))
        rgb_.enable();
    else if (rgb_.enabled())
        rgb_.disable();
    for (TextureIntake* intake : {&nv12_, &yuy2_})
        intake->configure(c.width, c.height, c.fpsNumerator, c.fpsDenominator);
    TextureIntake* wanted = c.subtype == SubtypeCode::NV12 ? &nv12_ : c.subtype == SubtypeCode::YUY2 ? &yuy2_ : nullptr;
    for (TextureIntake* intake : {&nv12_, &yuy2_}) {
        if (intake == wanted) {
            intake->enable();
        } else if (intake->enabled()) {
            intake->disable();
        }
    }
}

// Serves up to two relays from one RGB32 frame. The RGB read comes first because it also
// dispatches the NV12 pass, whose output the second half collects. Ready means that the header is
// attached, not that a frame was delivered.
ReadbackPump::CycleEnd ReadbackPump::read_back_rgb() {
    if (!rgb_.attach_header()) {
        close_writer_relays();
        return CycleEnd::NotReady;
    }
    const uint32_t w = choice_.width, h = choice_.height;
    const uint64_t bytes = frame_bytes(ChannelFormat::RGB32, w, h);
    // Both relays are fed from one acquisition of the producer's key.
    bool read = false;
    if (rgb_.rgb_demand() && mainRelay_.configure(index_, ChannelFormat::RGB32, w, h, bytes, currentGroup_) &&
        mainRelay_.register_writer()) {
        if (uint8_t* slot = mainRelay_.acquire_write_slot()) {
            // Set before the result is known: the intake is called once per cycle even when that
            // read delivers nothing.
            read = true;
            int64_t timestamp = 0;
            if (rgb_.read_rgb_frame(slot, bytes, &timestamp))
                mainRelay_.publish(timestamp);
            else
                mainRelay_.give_back_slot();
        }
    }
    // Without an RGB slot the intake must still run, since this call takes the producer's key and
    // feeds the NV12 pass. The null destination makes it skip the delivery.
    if (!read) rgb_.read_rgb_frame(nullptr, bytes, nullptr);
    if (rgb_.nv12_demand()) {
        const uint64_t nv12Bytes = frame_bytes(ChannelFormat::NV12, w, h);
        if (nv12Relay_.configure(index_, ChannelFormat::NV12, w, h, nv12Bytes, currentGroup_) &&
            nv12Relay_.register_writer()) {
            if (uint8_t* slot = nv12Relay_.acquire_write_slot()) {
                int64_t timestamp = 0;
                if (rgb_.read_nv12_output(slot, nv12Bytes, &timestamp)) {
                    // With RGB demand the delivery of the RGB frame does the reporting; here the
                    // NV12 frame has to stand in for it.
                    if (!rgb_.rgb_demand()) rgb_.report_nv12_frame(timestamp);
                    nv12Relay_.publish(timestamp);
                } else {
                    nv12Relay_.give_back_slot();
                }
            }
        }
    }
    return CycleEnd::Ready;
}

// Reads from the one enabled intake. With none enabled or no header to attach, the relays close
// rather than stay registered for a source that is gone.
ReadbackPump::CycleEnd ReadbackPump::read_back() {
    if (rgb_.enabled()) return read_back_rgb();
    TextureIntake* intake = nv12_.enabled() ? &nv12_ : yuy2_.enabled() ? &yuy2_ : nullptr;
    if (!intake || !intake->attach_header()) {
        close_writer_relays();
        return CycleEnd::NotReady;
    }
    const ChannelFormat f = intake->format();
    const uint64_t bytes = frame_bytes(f, choice_.width, choice_.height);
    // A cycle without a new frame takes no lock at all.
    if (!intake->frame_pending()) return CycleEnd::Ready;
    if (mainRelay_.configure(index_, f, choice_.width, choice_.height, bytes, currentGroup_) &&
        mainRelay_.register_writer()) {
        if (uint8_t* slot = mainRelay_.acquire_write_slot()) {
            int64_t timestamp = 0;
            if (intake->read_frame(slot, bytes, &timestamp))
                mainRelay_.publish(timestamp);
            else
                mainRelay_.give_back_slot();
        }
    }
    return CycleEnd::Ready;
}

// The demand is held before the lease is tried, so a process that loses the lease still announces
// what it wants. The order matters for the group too: its change is handled first, so that the
// demand is placed for the new group.
ReadbackPump::CycleEnd ReadbackPump::cycle() {
    const uint64_t now = tick_ms();
    if (now >= nextSnapshotTick_) {
        snapshot_.snapshot(closeState_);
        nextSnapshotTick_ = now + kSnapshotPeriodMs;
    }
    const ConnectedFormat connected = connected_ ? connected_() : ConnectedFormat{};
    const ChannelFormat fmt = channel_format_of(connected.subtype);

    // A new group, or none any more: every role and what was read for it goes.
    std::wstring group = groupReader_.read(index_).name;
    if (group != currentGroup_) {
        close_writer_relays();
        disable_intakes();
        leave_group();
        currentGroup_ = std::move(group);
        // The old choice was made from the former group's demand, so it must not last out its 250
        // ms.
        nextChoiceTick_ = 0;
    }

    cameraDemand_.hold(index_, fmt, connected.width, connected.height);
    if (!currentGroup_.empty())
        groupDemand_.hold(index_, fmt, connected.width, connected.height, currentGroup_);
    else
        groupDemand_.release();

    bool won = false;
    switch (lease_.try_acquire(index_)) {
        case ConsumerLease::Result::Won: {
            won = true;
            owner_.store(true, std::memory_order_release);
            log(displayName_ + L" elected as the GPU readback owner for multi-consumer broadcast");
            break;
        }
        case ConsumerLease::Result::Held: break;
        case ConsumerLease::Result::HeldElsewhere: return CycleEnd::LeaseLost;
        case ConsumerLease::Result::Failed:
            log(displayName_ + format_line(L" could not create consumer lease: error=%lu",
                                           static_cast<unsigned long>(lease_.last_error())));
            return CycleEnd::LeaseLost;
    }

    if (!currentGroup_.empty()) {
        if (const auto following = take_group_role(now)) return *following;
    }
    // A choice made at tick 5000 stands until 5250, unless the lease is won or a change of group
    // or role resets the tick.
    if (won || nextChoiceTick_ == 0 || now >= nextChoiceTick_) {
        nextChoiceTick_ = now + kChoicePeriodMs;
        choose(connected);
    }
    return read_back();
}

// Returns no value when this filter is the group's owner, which lets the cycle go on to choose and
// read. Otherwise it does the follower's work itself and ends the cycle with Following.
std::optional<ReadbackPump::CycleEnd> ReadbackPump::take_group_role(uint64_t now) {
    const ReadbackGroupRoles::Step step = roles_.take(currentGroup_, index_);
    groupRole_.store(step.role, std::memory_order_release);
    if (step.role == ReadbackGroupRoles::Role::Owner) {
        if (step.becameOwner) {
            log(format_line(L"SHARED_READBACK_OWNER instance=%u group=%ls", index_ + 1, currentGroup_.c_str()));
            // A former follower still has the RGB32 choice taken from the header, so the new owner
            // chooses afresh in this same cycle.
            nextChoiceTick_ = 0;
        }
        return std::nullopt;
    }
    // Another process reads for the group: this camera's header only shows
    // the producer a receiver, at the header's own size and rate.
    close_writer_relays();
    nv12_.disable();
    yuy2_.disable();
    if (nextChoiceTick_ == 0 || now >= nextChoiceTick_) {
        nextChoiceTick_ = now + kChoicePeriodMs;
        const HeaderGeometry g = read_header_geometry(ChannelFormat::RGB32, index_);
        choice_ = {SubtypeCode::RGB32, g.width, g.height, g.fpsNumerator, g.fpsDenominator};
        rgb_.configure(g.width, g.height, g.fpsNumerator, g.fpsDenominator);
        rgb_.enable();
    }
    rgb_.follow();
    return CycleEnd::Following;
}

// Loops until exit is signalled, then releases everything the cycles acquired. The lock covers the
// cycle but none of the waits, so release_state is held up by one cycle at most and not by the
// pacing.
void ReadbackPump::run(const PumpSignals& s) noexcept {
    UniqueHandle timer = make_pump_timer();
    LARGE_INTEGER freq{};
    QueryPerformanceFrequency(&freq);
    const HANDLE exitOrRun[2] = {s.exit, s.run};
    const HANDLE exitOrWake[2] = {s.exit, s.wake};
    while (WaitForSingleObject(s.exit, 0) == WAIT_TIMEOUT) {
        if (!s.running->load()) {
            // Index 1 is the run event; exit or a failed wait ends the loop.
            if (WaitForMultipleObjects(2, exitOrRun, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
            continue;
        }
        if (!s.admitted->load()) {
            WaitForMultipleObjects(2, exitOrWake, FALSE, 100);
            continue;
        }
        const uint64_t start = qpc_now();
        CycleEnd end;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Checked again because running may have been cleared while this thread waited for the
            // lock. A cycle after release_state would take the demand and the lease back.
            if (!s.running->load()) continue;
            // This thread lives in the host application: nothing may escape
            // it. A failed cycle (allocation, thread resources) drops the
            // intakes and is retried like any cycle without a frame.
            try {
                end = cycle();
            } catch (...) {
                disable_intakes();
                end = CycleEnd::NotReady;
            }
        }
        if (end == CycleEnd::LeaseLost || end == CycleEnd::Following) {
            WaitForMultipleObjects(2, exitOrWake, FALSE,
                                   end == CycleEnd::Following ? kFollowerWaitMs : kLostLeaseWaitMs);
            continue;
        }
        const uint32_t interval = pump_interval_ms(choice_.fpsNumerator, choice_.fpsDenominator,
                                                   end == CycleEnd::Ready && rgb_.nv12_demand());
        if (end != CycleEnd::Ready) {
            WaitForMultipleObjects(2, exitOrWake, FALSE, interval);
            continue;
        }
        // Counter ticks to microseconds: 30000 ticks at 10 MHz are 3000 us. With an interval of 8
        // ms that leaves a wait of 5 ms.
        const uint64_t elapsedUs = freq.QuadPart > 0 ? (qpc_now() - start) * 1000000 / freq.QuadPart : 0;
        const uint32_t waitMs = ready_wait_ms(interval, elapsedUs);
        LARGE_INTEGER due{};
        // A negative due time is relative and counts 100 ns units, so 5 ms becomes -50000.
        due.QuadPart = -static_cast<LONGLONG>(waitMs) * 10000;
        if (timer && SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
            const HANDLE all[3] = {s.exit, s.wake, timer.get()};
            // Index 2 is the timer. Exit or wake ends the wait early and leaves the timer armed,
            // so it is cancelled.
            if (WaitForMultipleObjects(3, all, FALSE, INFINITE) != WAIT_OBJECT_0 + 2) CancelWaitableTimer(timer.get());
        } else {
            WaitForMultipleObjects(2, exitOrWake, FALSE, waitMs);
        }
    }
    release_state();
}

}  // namespace qz::readback
