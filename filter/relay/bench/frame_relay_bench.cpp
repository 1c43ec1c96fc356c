// Cost of one 1920x1080 frame through the relay per format: the writer's
// acquire + copy in + publish, and each reader's read_latest, for 1, 3 and 5
// readers, beside a plain memcpy of the same size. Runs under Wine.
#include "filter/relay/frame_relay.h"
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The counter frequency is fixed while the system runs, so it is queried once. At 10 MHz, 25,000
// ticks become 2500 microseconds.
double qpc_us() {
    static const double freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1e6 / freq;
}

// Sorts its own copy, so the caller's samples keep their order. An even count takes the upper
// middle value: 200 samples give index 100. At least one sample is required.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Format {
    const char* name;
    qz::ChannelFormat code;
    uint64_t bytes;
};

constexpr int kFrames = 200;

}  // namespace

int main() {
    const uint32_t w = 1920, h = 1080;
    // Widening w first keeps the products in 64 bits. The sizes come to 8,294,400 bytes for RGB32,
    // 3,110,400 for NV12 and 4,147,200 for YUY2.
    const Format formats[] = {
        {"RGB32", qz::ChannelFormat::RGB32, uint64_t{w} * h * 4},
        {"NV12", qz::ChannelFormat::NV12, uint64_t{w} * h * 3 / 2},
        {"YUY2", qz::ChannelFormat::YUY2, uint64_t{w} * h * 2},
    };
    std::printf(
        "per-frame median of %d frames in microseconds; ratios against a plain memcpy of the same\n"
        "frame in the same data flow (into one of three buffers, out of it per reader)\n",
        kFrames);
    {
        // Created unowned and used by this thread alone, so the figure is the uncontended cost. A
        // relay write takes its mutex twice, in acquire and in publish, and a read without waiting
        // takes it twice as well, so about double this figure is locking.
        qz::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"Local\\QZBench.RelayLockCost"));
        const HANDLE m = mutex.get();
        std::vector<double> lk;
        for (int i = 0; i < 2000; ++i) {
            const double t = qpc_us();
            WaitForSingleObject(m, INFINITE);
            ReleaseMutex(m);
            lk.push_back(qpc_us() - t);
        }
        std::printf("named mutex take + release: %.1f us\n", median(lk));
    }
    for (const Format& f : formats) {
        std::vector<uint8_t> src(f.bytes, 0x5a), dst(f.bytes);
        // memcpy between two warm buffers of the frame size.
        std::vector<double> mc;
        // The first 10 rounds run untimed, which leaves page faults and cold caches out of the
        // median; the same margin is used in the loops below.
        for (int i = 0; i < kFrames + 10; ++i) {
            src[i % f.bytes] = static_cast<uint8_t>(i);
            const double t = qpc_us();
            std::memcpy(dst.data(), src.data(), f.bytes);
            if (i >= 10) mc.push_back(qpc_us() - t);
        }
        const double memcpyUs = median(mc);
        for (int readers : {1, 3, 5}) {
            // The same data movement without the relay: src into one of three
            // slot-sized buffers, and from there into each reader's buffer.
            std::vector<std::vector<uint8_t>> plainSlots(3, std::vector<uint8_t>(f.bytes, 1));
            std::vector<std::vector<uint8_t>> plainOut(readers, std::vector<uint8_t>(f.bytes, 2));
            std::vector<double> pw, pr;
            for (int i = 0; i < kFrames + 10; ++i) {
                double t = qpc_us();
                std::memcpy(plainSlots[i % 3].data(), src.data(), f.bytes);
                if (i >= 10) pw.push_back(qpc_us() - t);
                for (int r = 0; r < readers; ++r) {
                    t = qpc_us();
                    // Reads the buffer written just before, as a relay reader does with the latest
                    // slot, so both flows meet similar cache conditions.
                    std::memcpy(plainOut[r].data(), plainSlots[i % 3].data(), f.bytes);
                    if (i >= 10) pr.push_back(qpc_us() - t);
                }
            }
            const double plainWriteUs = median(pw), plainReadUs = median(pr);
            qz::FrameRelay writer;
            // The result need not be tested here: a refused geometry leaves the relay without a
            // name, and register_writer() then fails.
            writer.configure(0, f.code, w, h, f.bytes);
            if (!writer.register_writer()) {
                std::printf("%s: relay not available\n", f.name);
                return 1;
            }
            std::vector<std::unique_ptr<qz::FrameRelay>> rs;
            std::vector<std::vector<uint8_t>> out(readers, std::vector<uint8_t>(f.bytes));
            // Readers are only configured now. Each one opens the mapping and claims its record in
            // its first read_latest(), which falls in the untimed rounds.
            for (int r = 0; r < readers; ++r) {
                rs.push_back(std::make_unique<qz::FrameRelay>());
                rs.back()->configure(0, f.code, w, h, f.bytes);
            }
            std::vector<double> wt;
            std::vector<std::vector<double>> rt(readers);
            int failures = 0;
            for (int i = 0; i < kFrames + 10; ++i) {
                double t = qpc_us();
                uint8_t* slot = writer.acquire_write_slot();
                // Without a slot there is nothing new to read, so the readers are skipped for this
                // round too.
                if (!slot) {
                    ++failures;
                    continue;
                }
                std::memcpy(slot, src.data(), f.bytes);
                // Timed as part of the write, including the signalling of each registered reader's
                // event, so writer cost can grow with the number of readers.
                writer.publish(i + 1);
                if (i >= 10) wt.push_back(qpc_us() - t);
                // Readers take turns on the writer's thread, so the numbers show copy and
                // bookkeeping cost without lock contention.
                for (int r = 0; r < readers; ++r) {
                    t = qpc_us();
                    // A wait of 0 keeps event waiting out of the measured time.
                    if (!rs[r]->read_latest(out[r].data(), f.bytes, nullptr, nullptr, 0, false, 0, nullptr)) ++failures;
                    if (i >= 10) rt[r].push_back(qpc_us() - t);
                }
            }
            const double wUs = median(wt);
            std::printf(
                "%-5s %d reader(s): memcpy hot %6.1f, same flow in %6.1f out %6.1f | writer %7.1f (%.2fx)"
                "  readers",
                f.name, readers, memcpyUs, plainWriteUs, plainReadUs, wUs, wUs / plainWriteUs);
            // The ratio is relay time over the plain copy in the same flow: 600 us against 500 us
            // prints 1.20x.
            for (int r = 0; r < readers; ++r) {
                const double rUs = median(rt[r]);
                std::printf(" %7.1f (%.2fx)", rUs, rUs / plainReadUs);
            }
            std::printf("%s\n", failures ? "  [failed reads]" : "");
        }
    }
    return 0;
}
