// CPU of all receiving processes together when one OBS output sends one
// 1920x1080 RGB32 picture at 30 fps to 2 and to 4 cameras, one capture
// application on each: with the output's read-back group (one process reads
// back for all cameras, the others take its frames from the group's relay)
// against without it (the bench clears the blocks right after the start, so
// every camera's process reads back alone). The stand-in OBS host feeds the
// cameras; each receiver's CPU is the sum of its threads' times over the
// measured stretch. Under Wine, Direct3D 11 is llvmpipe's: the read-back is
// a CPU copy here, so the figures compare the two ways, not a GPU's cost.
#include "channel/object_names.h"
#include "channel/shared_readback_block.h"
#include "channel/win32/named_objects.h"
#include "testkit/child_process.h"
#include "testkit/thread_cpu.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using testkit::ChildProcess;

constexpr int kWarmUpMs = 4000;
constexpr int kMeasureMs = 10000;
constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\QZLAB\\QZ RIVU";

DWORD run(const std::wstring& exe, const std::vector<std::wstring>& args) {
    ChildProcess p = ChildProcess::spawn(exe, args);
    return p.wait(60000) ? p.exit_code() : DWORD(-1);
}

bool register_cameras() {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return false;
    for (const wchar_t* name : {L"InstanceCount", L"EnabledMask", L"VisibleMask"}) {
        const DWORD value = name[0] == L'I' ? 4 : 0xF;
        RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    RegCloseKey(k);
    return run(L"C:\\windows\\system32\\regsvr32.exe",
               {L"/s", testkit::executable_dir() + L"QZLABObsRGBVirtualCam.dll"}) == 0;
}

void unregister_cameras() {
    run(L"C:\\windows\\system32\\regsvr32.exe",
        {L"/s", L"/u", testkit::executable_dir() + L"QZLABObsRGBVirtualCam.dll"});
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB");
}

std::wstring camera_name(uint32_t index) {
    return index == 0 ? std::wstring(L"QZ RIVU") : L"QZ RIVU " + std::to_wstring(index + 1);
}

// The "new" count of the capture tool's stamps line, or -1.
long long new_frames(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex(R"(stamps: \d+ samples, \d+ stamped, (\d+) new)")) ? std::stoll(m[1])
                                                                                                   : -1;
}

struct Figures {
    bool ok = false;
    double cpuMsPerSecond = 0;  // all receivers together
    long long fewestNew = -1;   // the receiver with the fewest new frames
    long long allNew = 0;       // new frames of all receivers together
};

Figures measure(uint32_t cameras, bool groups) {
    Figures f;
    const uint32_t mask = (1u << cameras) - 1;
    const std::wstring settings =
        testkit::executable_dir() + L"readback_groups_bench_" + std::to_wstring(GetCurrentProcessId()) + L".json";
    std::ofstream(settings.c_str()) << R"({"transport":"rgb32","target_mask":)" << mask << R"(,"auto_start":true})";
    const double seconds = (kWarmUpMs + kMeasureMs) / 1000.0;
    ChildProcess host = ChildProcess::spawn(testkit::executable_dir() + L"..\\obs-standin\\bin\\64bit\\qz-obs-host.exe",
                                            {L"--settings", settings, L"--seconds", std::to_wstring(seconds + 12),
                                             L"--size", L"1920x1080", L"--fps", L"30", L"--stamp"},
                                            true);
    const bool started = testkit::wait_until(
        [&] { return host.read_stdout().find("Started transport=rgb32") != std::string::npos; }, 30000);
    if (!started) {
        std::printf("the stand-in OBS did not start: %s\n", host.read_stdout().c_str());
        host.kill();
        DeleteFileW(settings.c_str());
        return f;
    }
    if (!groups) {
        for (uint32_t i = 0; i < cameras; ++i) {
            qz::UniqueHandle m = qz::open_named_mapping(qz::shared_readback_block_name(i), FILE_MAP_ALL_ACCESS).handle;
            qz::MappedView v =
                m ? qz::map_view(m.get(), FILE_MAP_ALL_ACCESS, qz::kReadbackBlockSize) : qz::MappedView();
            if (v) qz::invalidate_readback_block(*v.as<qz::SharedReadbackBlock>());
        }
    }
    std::vector<ChildProcess> receivers;
    for (uint32_t i = 0; i < cameras; ++i)
        receivers.push_back(
            ChildProcess::spawn(L"qz-capture.exe",
                                {L"--device", camera_name(i), L"--format", L"RGB32", L"--size", L"1920x1080", L"--fps",
                                 L"30", L"--seconds", std::to_wstring(seconds), L"--stamps"},
                                true));
    Sleep(kWarmUpMs);
    const auto cpu = [&] {
        double sum = 0;
        for (const ChildProcess& r : receivers) sum += testkit::process_cpu_ms(r.pid());
        return sum;
    };
    const double cpu0 = cpu(), t0 = testkit::now_ms();
    Sleep(kMeasureMs);
    const double used = cpu() - cpu0, elapsed = testkit::now_ms() - t0;
    f.ok = true;
    f.cpuMsPerSecond = used * 1000.0 / elapsed;
    for (ChildProcess& r : receivers) {
        if (!r.wait(60000)) r.kill();
        const long long n = new_frames(r.read_stdout());
        if (n < 0) f.ok = false;
        if (f.fewestNew < 0 || n < f.fewestNew) f.fewestNew = n;
        f.allNew += n;
    }
    host.wait(60000);
    DeleteFileW(settings.c_str());
    return f;
}

}  // namespace

int main() {
    if (!register_cameras()) {
        std::printf("the cameras could not be registered\n");
        return 1;
    }
    std::printf("one OBS output, RGB32 1920x1080 at 30 fps, one capture per camera; receivers' CPU over %d s\n",
                kMeasureMs / 1000);
    std::printf("(new frames: counted over each capture's whole %d s)\n", (kWarmUpMs + kMeasureMs) / 1000);
    std::printf("%-8s %-14s %22s %12s %12s\n", "cameras", "read-back", "CPU ms/s (all, %core)", "fewest new",
                "all new");
    for (uint32_t cameras : {1u, 2u, 4u}) {
        for (bool groups : {true, false}) {
            if (cameras == 1 && !groups) continue;  // one camera has no group
            const Figures f = measure(cameras, groups);
            const char* way = cameras == 1 ? "alone" : groups ? "shared group" : "per camera";
            if (!f.ok)
                std::printf("%-8u %-14s   (a receiver failed)\n", cameras, way);
            else
                std::printf("%-8u %-14s %14.0f (%3.0f%%) %12lld %12lld\n", cameras, way, f.cpuMsPerSecond,
                            f.cpuMsPerSecond / 10.0, f.fewestNew, f.allNew);
        }
    }
    unregister_cameras();
    return 0;
}
