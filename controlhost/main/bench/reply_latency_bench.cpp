// Reply latency of "snapshot" through the pipes, against a bare echo child
// started the same way (the pipe floor). Prints p50 and p99 over 1000
// round trips each. Started with "--echo" it is that echo child.
#include "controlhost/host/protocol.h"
#include "controlhost/host/snapshot.h"
#include "controlhost/platform/native_api_win.h"
#include "native/include/qzvcam_native.h"
#include "testkit/control_host_session.h"
#include "testkit/child_process.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 1000;

// Sends each chunk back as it arrived, without looking for line ends, since the parent puts the
// line together. A failed read or write, or a read of 0 bytes, means the parent has closed its
// side and ends the child normally.
int run_echo() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[65536];
    for (;;) {
        DWORD got = 0, written = 0;
        if (!ReadFile(in, buffer, sizeof(buffer), &got, nullptr) || got == 0) return 0;
        if (!WriteFile(out, buffer, got, &written, nullptr)) return 0;
    }
}

// Milliseconds. Both stay 0 when a measurement broke off.
struct Figures {
    double p50 = 0, p99 = 0;
};

// Takes a copy because it sorts. With 1000 samples it picks the elements at index 500 and 990.
// `ms` must not be empty, since index 0 would then be read from nothing.
Figures percentiles(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100]};
}

struct NativeFigures {
    Figures all, settings, usage, apps;  // usage and apps: the four calls each
};

// What one snapshot asks of the native library, called in this process.
NativeFigures native_queries() {
    std::vector<double> all, settings_ms, usage_ms, apps_ms;
    // One buffer that each call overwrites; static keeps the 64 entries off the stack.
    static AppEntry apps[64];
    const auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    };
    for (int k = 0; k < kRounds; ++k) {
        const auto start = std::chrono::steady_clock::now();
        DeviceSettings settings{};
        qz_settings(&settings);
        settings_ms.push_back(since(start));
        // The four slots are added up into one sample per round, so that a sample stands for the
        // share of one snapshot and not of one call.
        double usage_sum = 0, apps_sum = 0;
        for (uint32_t slot = 0; slot < 4; ++slot) {
            const auto u = std::chrono::steady_clock::now();
            InstanceUsage usage{};
            qz_usage(slot, &usage);
            usage_sum += since(u);
            const auto a = std::chrono::steady_clock::now();
            qz_apps(slot, apps, 64);
            apps_sum += since(a);
        }
        usage_ms.push_back(usage_sum);
        apps_ms.push_back(apps_sum);
        // Taken from the start of the round, so it also includes the clock reads and push_backs in
        // between and is a little more than the sum of the parts.
        all.push_back(since(start));
    }
    return {percentiles(all), percentiles(settings_ms), percentiles(usage_ms), percentiles(apps_ms)};
}

// Sends `line` and waits for its reply before the next round, so one request at a time is under
// way. The time runs from before the write to after the whole reply line is read. `replyBytes`
// keeps the size of the last reply.
Figures measure(testkit::ControlHostSession& child, const std::string& line, size_t& replyBytes) {
    std::vector<double> ms;
    ms.reserve(kRounds);
    // 1020 rounds in all; the first 20 are run but not recorded, which leaves exactly kRounds
    // samples.
    for (int k = 0; k < kRounds + 20; ++k) {
        const auto start = std::chrono::steady_clock::now();
        child.write(line + "\n");
        const auto reply = child.read_line(INFINITE);
        const auto end = std::chrono::steady_clock::now();
        // Gives up with zero figures, which the ratio at the end of wmain tests for.
        if (!reply) {
            std::printf("no reply after %d requests\n", k);
            return {};
        }
        // One more than the text, for the newline that ended the line.
        replyBytes = reply->size() + 1;
        if (k >= 20) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());  // after warm-up
    }
    return percentiles(std::move(ms));
}

// The whole "snapshot" request handled in this process, without the pipes.
Figures snapshot_in_process() {
    qz::control::WinNativeApi native;
    // One default state serves all rounds; only building and serializing are timed, not its
    // construction.
    qz::control::HostState state;
    std::vector<double> ms;
    for (int k = 0; k < kRounds; ++k) {
        const auto start = std::chrono::steady_clock::now();
        auto snapshot = qz::control::build_snapshot(state, native);
        const std::string line = qz::control::serialize_reply(std::get<qz::control::Json>(snapshot));
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return percentiles(std::move(ms));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Must come before everything else: the echo child is this same executable and must neither
    // create the directory nor start children of its own.
    if (argc == 2 && std::wstring(argv[1]) == L"--echo") return run_echo();

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps runs at the same time in separate directories.
    const std::wstring local = std::wstring(temp) + L"qzch-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(local.c_str(), nullptr);

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    testkit::ControlHostSession::Options echo_options;
    echo_options.exe = self;
    echo_options.args = {L"--echo"};
    testkit::ControlHostSession::Options host_options;
    host_options.localAppData = local;

    size_t echoBytes = 0, snapshotBytes = 0;
    const std::string request = R"({"op":"snapshot","owner":65552,"ownerPid":1234})";
    size_t trivialBytes = 0;
    Figures echo, trivial, snapshot;
    {
        testkit::ControlHostSession child(echo_options);
        // The same request goes to the echo child and to the host, so both carry equal input and
        // differ only in the work done for the reply. The block destroys the echo session before
        // the host is started.
        echo = measure(child, request, echoBytes);
    }
    {
        testkit::ControlHostSession host(host_options);
        // An operation the host does not know costs the pipes, the parsing and an error reply but
        // no snapshot, which separates these shares from the figure below.
        trivial = measure(host, R"({"op":"nope","slot":0,"owner":65552,"ownerPid":1234})", trivialBytes);
        snapshot = measure(host, request, snapshotBytes);
    }
    const NativeFigures native = native_queries();
    const Figures built = snapshot_in_process();
    std::printf("pipe echo (%zu-byte line):       p50 %.3f ms  p99 %.3f ms\n", echoBytes, echo.p50, echo.p99);
    std::printf("unknown op (%zu-byte reply):     p50 %.3f ms  p99 %.3f ms\n", trivialBytes, trivial.p50, trivial.p99);
    std::printf("snapshot (%zu-byte reply):     p50 %.3f ms  p99 %.3f ms\n", snapshotBytes, snapshot.p50, snapshot.p99);
    std::printf("snapshot built in-process:     p50 %.3f ms  p99 %.3f ms\n", built.p50, built.p99);
    std::printf("its native queries in-process: p50 %.3f ms  p99 %.3f ms\n", native.all.p50, native.all.p99);
    std::printf("  qz_settings:                 p50 %.3f ms  p99 %.3f ms\n", native.settings.p50, native.settings.p99);
    std::printf("  qz_usage x4:                 p50 %.3f ms  p99 %.3f ms\n", native.usage.p50, native.usage.p99);
    std::printf("  qz_apps x4:                  p50 %.3f ms  p99 %.3f ms\n", native.apps.p50, native.apps.p99);
    // Zero figures come from a measurement that broke off and would be divided by here.
    if (echo.p50 > 0 && echo.p99 > 0)
        std::printf("snapshot / echo:               p50 %.2fx  p99 %.2fx (goal: at most 2x)\n", snapshot.p50 / echo.p50,
                    snapshot.p99 / echo.p99);
    RemoveDirectoryW(local.c_str());
    return 0;
}
