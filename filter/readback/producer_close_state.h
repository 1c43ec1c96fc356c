#pragma once
// What the pump's header snapshot tells the delivery thread: the newest
// heartbeat (ns) of a header that was closed or whose producer died
// (closeNs), the newest of a header with a running producer (liveNs), and
// whether the producer counts as gone (closed). Written by the pump thread,
// read lock-free by the delivery thread; both values only grow.
#include <atomic>
#include <cstdint>

namespace qz::readback {

class ProducerCloseState {
public:
    void note_closed(int64_t ns) noexcept { raise(closeNs_, ns); }
    void note_live(int64_t ns) noexcept { raise(liveNs_, ns); }
    // closed := closeNs != 0 and closeNs >= liveNs.
    void update_closed() noexcept {
        const int64_t c = closeNs_.load(std::memory_order_acquire);
        closed_.store(c != 0 && c >= liveNs_.load(std::memory_order_acquire), std::memory_order_release);
    }

    int64_t close_ns() const noexcept { return closeNs_.load(std::memory_order_acquire); }
    int64_t live_ns() const noexcept { return liveNs_.load(std::memory_order_acquire); }
    bool closed() const noexcept { return closed_.load(std::memory_order_acquire); }

private:
    static void raise(std::atomic<int64_t>& v, int64_t ns) noexcept {
        int64_t cur = v.load(std::memory_order_relaxed);
        while (ns > cur && !v.compare_exchange_weak(cur, ns, std::memory_order_acq_rel)) {
        }
    }

    std::atomic<int64_t> closeNs_{0};
    std::atomic<int64_t> liveNs_{0};
    std::atomic<bool> closed_{false};
};

}  // namespace qz::readback
