// What it costs a process to be a camera's read-back owner: a test
// producer publishes 1920x1080 at 30 fps into camera 1 (NV12, then YUY2);
// two applications receive it through capture graphs of the camera DLL,
// the first reads back for both, the second is a plain receiver. Over a
// measured window the owner's process CPU beyond the plain receiver's is
// divided by the frames the owner put through the relay, and set beside a
// memcpy of one frame. The owner's threads are listed by their CPU (its
// pump and delivery threads and the runtime's own), so that the cost can be
// placed. Runs under Wine (the benchmark tree is the win64 tree).
#include "filter/media/media_types.h"
#include "filter/relay/relay_layout.h"
#include "filter/tests/camera_dll.h"
#include "filter/tools/capture_graph.h"
#include "channel/object_names.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"
#include "testkit/thread_cpu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using Microsoft::WRL::ComPtr;
using testkit::now_ms;
using testkit::process_cpu_ms;
using testkit::thread_cpu_ms;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080, kFps = 30;
constexpr DWORD kWarmUpMs = 4000, kMeasureMs = 20000;

// The relay of camera 1 in `format` at 1920x1080: its writer and frames.
struct RelayState {
    uint32_t writerPid = 0;
    uint64_t frameSequence = 0;
};
RelayState relay_state(qz::ChannelFormat format) {
    RelayState s;
    const std::wstring name = qz::relay_name(0, format, kWidth, kHeight);
    qz::UniqueHandle m(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
    if (!m) return s;
    qz::MappedView v(MapViewOfFile(m.get(), FILE_MAP_READ, 0, 0, sizeof(qz::relay::RelayHeader)));
    if (!v) return s;
    qz::relay::RelayHeader h;
    std::memcpy(&h, v.get(), sizeof h);
    s.writerPid = h.writerPid;
    s.frameSequence = h.frameSequence;
    return s;
}

const wchar_t* format_name(qz::ChannelFormat f) { return f == qz::ChannelFormat::NV12 ? L"NV12" : L"YUY2"; }

}  // namespace

// args: scope, id, format (NV12|YUY2). A capture graph of camera 1 at
// 1920x1080, 30 fps, until "stop.<id>"; samples are not kept.
QZ_TEST_HELPER(receiver) {
    const std::wstring scope = args.at(0), id = args.at(1), format = args.at(2);
    qz::test::ComScope com;
    qz::test::CameraDll dll;
    ComPtr<IBaseFilter> filter = dll.create_filter();
    if (!filter) return 2;
    GUID subtype{};
    qz::capture::subtype_from_name(format, subtype);
    qz::capture::CaptureGraph graph;
    if (FAILED(graph.build(filter.Get(), subtype, int32_t(kWidth), int32_t(kHeight), 10000000 / kFps))) return 3;
    graph.keep_last_frame(false);
    if (FAILED(graph.control()->Run())) return 4;
    testkit::NamedSignal(scope, L"ready." + id).set();
    testkit::NamedSignal(scope, L"stop." + id).wait(600000);
    graph.control()->Stop();
    return 0;
}

namespace {

double memcpy_ms(uint64_t bytes) {
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    std::vector<double> runs;
    for (int i = 0; i < 60; ++i) {
        a[i] ^= 1;
        const double t = now_ms();
        std::memcpy(b.data(), a.data(), bytes);
        runs.push_back(now_ms() - t);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void bench(qz::ChannelFormat format) {
    const std::wstring scope = L"ReceiveCost." + std::to_wstring(GetCurrentProcessId()) + format_name(format);
    const std::wstring stopName = L"Local\\QZBench." + scope + L".ProducerStop";
    testkit::ChildProcess producer = testkit::ChildProcess::spawn(
        L"qz_test_producer.exe", {L"--camera", L"1", L"--format", format == qz::ChannelFormat::NV12 ? L"nv12" : L"yuy2",
                                  L"--size", L"1920x1080", L"--fps", L"30", L"--stop-event", stopName});
    Sleep(1500);
    auto start_receiver = [&](const wchar_t* id) {
        testkit::ChildProcess p = testkit::ChildProcess::spawn_helper("receiver", {scope, id, format_name(format)});
        testkit::NamedSignal(scope, std::wstring(L"ready.") + id).wait(60000);
        return p;
    };
    testkit::ChildProcess owner = start_receiver(L"owner");
    // The first receiver wins the lease; the second only reads the relay.
    const double until = now_ms() + 30000;
    while (relay_state(format).writerPid != owner.pid() && now_ms() < until) Sleep(50);
    testkit::ChildProcess plain = start_receiver(L"plain");
    if (relay_state(format).writerPid != owner.pid()) {
        std::printf("%ls: the first receiver does not read back; nothing measured\n", format_name(format));
    } else {
        Sleep(kWarmUpMs);
        const RelayState r0 = relay_state(format);
        const double t0 = now_ms();
        const auto owner0 = thread_cpu_ms(owner.pid()), plain0 = thread_cpu_ms(plain.pid()),
                   producer0 = thread_cpu_ms(producer.pid());
        Sleep(kMeasureMs);
        const RelayState r1 = relay_state(format);
        const double wall = now_ms() - t0;
        const auto owner1 = thread_cpu_ms(owner.pid()), plain1 = thread_cpu_ms(plain.pid()),
                   producer1 = thread_cpu_ms(producer.pid());
        const double ownerMs = process_cpu_ms(owner1) - process_cpu_ms(owner0),
                     plainMs = process_cpu_ms(plain1) - process_cpu_ms(plain0),
                     producerMs = process_cpu_ms(producer1) - process_cpu_ms(producer0);
        const uint64_t frames = r1.frameSequence - r0.frameSequence;
        const uint64_t bytes = qz::frame_bytes(format, kWidth, kHeight);
        const double copy = memcpy_ms(bytes);
        const double extra = frames ? (ownerMs - plainMs) / double(frames) : 0;
        std::printf(
            "%ls %ux%u at %u fps, %.1f s: %llu frames through the relay (%.1f/s)\n"
            "  owner process %.0f ms CPU (%.2f of a core), plain receiver %.0f ms (%.2f), producer %.0f ms (%.2f)\n"
            "  owner beyond a plain receiver: %.2f ms per frame = %.1f x a memcpy of the frame (%.3f ms, %llu bytes)\n",
            format_name(format), kWidth, kHeight, kFps, wall / 1000, static_cast<unsigned long long>(frames),
            double(frames) * 1000 / wall, ownerMs, ownerMs / wall, plainMs, plainMs / wall, producerMs,
            producerMs / wall, extra, copy > 0 ? extra / copy : 0.0, copy, static_cast<unsigned long long>(bytes));
        for (const auto& [who, before, after] :
             {std::tuple{"owner", &owner0, &owner1}, std::tuple{"plain receiver", &plain0, &plain1},
              std::tuple{"producer", &producer0, &producer1}}) {
            std::vector<std::pair<double, DWORD>> byCpu;
            for (const auto& [tid, t] : *after) {
                const auto b = before->find(tid);
                byCpu.push_back({t.ms - (b == before->end() ? 0 : b->second.ms), tid});
            }
            std::sort(byCpu.rbegin(), byCpu.rend());
            std::printf("  %s threads, ms per frame:", who);
            for (size_t i = 0; i < byCpu.size() && i < 5; ++i) {
                const std::wstring& name = after->at(byCpu[i].second).name;
                std::printf(" %ls%s%.2f", name.empty() ? std::to_wstring(byCpu[i].second).c_str() : name.c_str(), "=",
                            frames ? byCpu[i].first / double(frames) : 0.0);
            }
            std::printf("\n");
        }
    }
    for (const wchar_t* id : {L"owner", L"plain"}) testkit::NamedSignal(scope, std::wstring(L"stop.") + id).set();
    owner.wait(20000);
    plain.wait(20000);
    qz::UniqueHandle stop(OpenEventW(EVENT_MODIFY_STATE, FALSE, stopName.c_str()));
    if (stop) SetEvent(stop.get());
    producer.wait(20000);
}

}  // namespace

int main() {
    bool isHelper = false;
    const int code = testkit::run_helper_from_command_line(isHelper);
    if (isHelper) return code;
    for (qz::ChannelFormat f : {qz::ChannelFormat::NV12, qz::ChannelFormat::YUY2}) bench(f);
    return 0;
}
