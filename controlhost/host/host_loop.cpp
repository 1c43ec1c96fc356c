#include "controlhost/host/host_loop.h"

#include "controlhost/host/admin_request.h"
#include "controlhost/host/line_framer.h"
#include "controlhost/host/protocol.h"
#include "controlhost/host/protocol_texts.h"

namespace qz::control {

int HostLoop::run() {
    while (turn()) {
    }
    return 0;
}

bool HostLoop::turn() {
    reap_workers();
    poll_admin_operation(state_);
    if (!state_.inputEnded) poll_settings();
    if (drained()) return false;

    std::string line;
    switch (queue_.pop(line, std::chrono::milliseconds(kReceiveDeadlineMs))) {
        case RequestQueue::Result::Line: {
            Json reply;
            try {
                reply = handle_request(state_, services_, line);
            } catch (const std::exception&) {
                // Every line gets its one reply, whatever went wrong inside.
                reply = error_reply(kRequestFormatText);
            }
            wipe_bytes(line);
            if (!out_.write_line(serialize_reply(reply) + "\n")) end_input();
            answered_ = true;
            break;
        }
        case RequestQueue::Result::Timeout: break;
        case RequestQueue::Result::Disconnected:
            end_input();
            services_.clock.sleep_ms(kReceiveDeadlineMs);
            break;
    }
    return true;
}

void HostLoop::reap_workers() {
    for (auto& slot : state_.slots) {
        if (!slot.worker || !slot.worker->finished()) continue;
        slot.lastStatus = slot.worker->status();
        slot.worker->join();
        slot.worker.reset();
    }
}

void HostLoop::poll_settings() {
    const int64_t now = services_.clock.monotonic_ns();
    if (now < state_.nextSettingsPoll) return;
    // A consent prompt blocks this thread: the manager's first requests
    // (and any that wait) are answered first; the first turn after them
    // polls.
    if (!answered_ || queue_.has_lines()) return;
    state_.nextSettingsPoll = now + kSettingsPollNs;
    DeviceSettings settings;
    // A failed read skips the whole step: its masks mean nothing.
    if (!services_.native.settings(settings)) return;
    // Both masks from one read, so the pair cannot straddle a change.
    const uint32_t e = settings.enabledMask & 0xF;
    const uint32_t v = settings.visibleMask & 0xF;
    if (e == v) {
        state_.lastAutoSyncPair = -1;
        return;
    }
    if (state_.pending) return;
    const auto pair = static_cast<int32_t>(e | v << 4);
    if (pair == state_.lastAutoSyncPair) return;
    state_.lastAutoSyncPair = pair;
    // Its outcome is reported to nobody but the snapshot's operation fields.
    // Like the manager's own "sync", it names the manager's window.
    Json sync{{"op", "sync"}};
    if (state_.ownerWindow != 0) {
        sync["owner"] = state_.ownerWindow;
        sync["ownerPid"] = state_.ownerPid;
    }
    (void)request_admin_operation(state_, services_, sync);
}

bool HostLoop::drained() {
    if (!state_.inputEnded) return false;
    const int64_t now = services_.clock.monotonic_ns();
    if (drainStart_ < 0) drainStart_ = now;
    if (state_.pending) return false;
    return !state_.any_worker() || now - drainStart_ >= kDrainLimitNs;
}

void HostLoop::end_input() {
    state_.inputEnded = true;
    stop_all_workers(state_);
}

}  // namespace qz::control
