#pragma once
// What the plug-in's Wine tests share: the stand-in OBS host started with a
// settings file, the capture tool, and a receiver of one camera's header
// that stands in for the filter's read-back owner.
#include "channel/channel_header.h"
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/shared_texture.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"

#include <d3d11.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace obs_plugin_tests {

using qz::ChannelFormat;
using testkit::ChildProcess;

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\QZLAB\\QZ RIVU";

inline std::wstring host_path() { return testkit::executable_dir() + L"..\\obs-standin\\bin\\64bit\\qz-obs-host.exe"; }

inline void set_dword(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Runs a program to its end (at most `ms`), returning its exit code.
inline DWORD run(const std::wstring& exe, const std::vector<std::wstring>& args, DWORD ms = 60000) {
    ChildProcess p = ChildProcess::spawn(exe, args);
    return p.wait(ms) ? p.exit_code() : DWORD(-1);
}

// What the capture tool's --check-pattern line says.
struct PatternLine {
    bool found = false;
    unsigned long long patterned = 0, samples = 0, fresh = 0;
    bool advancing = false, lastPattern = false;
    double rate = 0;
};

inline PatternLine parse_capture(const std::string& out) {
    PatternLine p;
    std::smatch m;
    if (std::regex_search(out, m, std::regex(R"(measured ([0-9.]+) frames/s)"))) p.rate = std::stod(m[1]);
    if (!std::regex_search(out, m,
                           std::regex(R"(pattern: (\d+) of (\d+) samples, (\d+) new frames, stamps \d+\.\.\d+, )"
                                      R"((advancing|not advancing), last=(\w+))")))
        return p;
    p.found = true;
    p.patterned = std::stoull(m[1]);
    p.samples = std::stoull(m[2]);
    p.fresh = std::stoull(m[3]);
    p.advancing = m[4] == "advancing";
    p.lastPattern = m[5] == "pattern";
    return p;
}

inline std::string read_file(const std::wstring& path) {
    std::ifstream f(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A receiver of one camera's header of one format as the filter's
// read-back owner is one: while `beating` it refreshes its heartbeat every
// 100 ms and takes every frame (key 1) and hands the texture back (key 0),
// showing each new frame to the observer while it holds it; or, once told
// to stall, keeps the texture it holds.
class FakeReceiver {
public:
    using Observer = std::function<void(const qz::ChannelHeader&, const qz::SharedTexture::Memory&)>;

    explicit FakeReceiver(uint32_t index, uint32_t format = 2) : index_(index), format_(format) {
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device_,
                          nullptr, nullptr);
    }
    ~FakeReceiver() { stop(); }

    bool attach(DWORD ms = 10000) {
        return device_ && testkit::wait_until(
                              [&] {
                                  mapping_ = qz::ChannelHeaderMapping::open(
                                      format_, index_, qz::ChannelHeaderMapping::Access::ReadWrite);
                                  return mapping_.valid();
                              },
                              ms);
    }
    void start(Observer observer = {}) {
        beating_ = true;
        thread_ = std::thread([this, observer] {
            std::unique_ptr<qz::SharedTexture> texture;
            qz::SharedTexture::Hold kept;
            int64_t last_serial = -1;
            for (ULONGLONG last_beat = 0; beating_; Sleep(5)) {
                qz::ChannelHeader* h = mapping_.header();
                if (GetTickCount64() - last_beat >= 100) {
                    LARGE_INTEGER now{};
                    QueryPerformanceCounter(&now);
                    qz::header_store(h->consumers, int32_t{1});
                    qz::header_store(h->consumerHeartbeatQpc, static_cast<int64_t>(now.QuadPart));
                    last_beat = GetTickCount64();
                }
                const uint32_t handle = qz::header_load(h->sharedHandle);
                if (!handle) {
                    kept = {};
                    texture.reset();
                    continue;
                }
                if (!texture || texture->handle() != handle) {
                    kept = {};
                    texture = qz::SharedTexture::open(device_.Get(), handle).texture;
                }
                if (kept) continue;
                qz::SharedTexture::Hold hold = texture ? texture->hold(1) : qz::SharedTexture::Hold();
                if (!hold) continue;
                const qz::ChannelHeader copy = qz::copy_channel_header(h);
                if (observer && copy.serial != last_serial) observer(copy, texture->held_memory());
                last_serial = copy.serial;
                ++framesTaken_;
                if (stall_) {
                    kept = std::move(hold);
                    continue;
                }
                hold.release(0);
            }
        });
    }
    // From the next frame on, the receiver keeps the texture it took.
    void stall() { stall_ = true; }
    // The receiver goes silent (as a crashed one does): consumers stays 1.
    void stop() {
        beating_ = false;
        if (thread_.joinable()) thread_.join();
    }
    qz::ChannelHeader header() const { return qz::copy_channel_header(mapping_.view()); }
    uint64_t frames_taken() const { return framesTaken_; }

private:
    uint32_t index_;
    uint32_t format_;
    Microsoft::WRL::ComPtr<ID3D11Device> device_;
    qz::ChannelHeaderMapping mapping_;
    std::atomic<bool> beating_{false};
    std::atomic<bool> stall_{false};
    std::atomic<uint64_t> framesTaken_{0};
    std::thread thread_;
};

class ObsPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB");
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        set_dword(k, L"InstanceCount", 2);
        set_dword(k, L"EnabledMask", 3);
        set_dword(k, L"VisibleMask", 3);
        RegCloseKey(k);
        ASSERT_EQ(regsvr32(false), 0u);
    }
    void TearDown() override {
        regsvr32(true);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QZLAB");
        for (const std::wstring& f : files_) DeleteFileW(f.c_str());
    }

    static DWORD regsvr32(bool unregister) {
        std::vector<std::wstring> args{L"/s"};
        if (unregister) args.push_back(L"/u");
        args.push_back(testkit::executable_dir() + L"QZLABObsRGBVirtualCam.dll");
        return run(L"C:\\windows\\system32\\regsvr32.exe", args);
    }

    // The prefix's own temporary folder: the test tree's folder is shared by
    // the Wine sessions that run tests side by side, and their process ids
    // repeat.
    static std::wstring scratch_dir() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        return temp;
    }
    // "<prefix><name><extension>" in scratch_dir, removed now and at the end.
    std::wstring scratch_file(const wchar_t* prefix, const char* name, const wchar_t* extension) {
        const std::wstring path = scratch_dir() + prefix + std::wstring(name, name + std::strlen(name)) + extension;
        DeleteFileW(path.c_str());
        files_.push_back(path);
        return path;
    }

    std::wstring settings_file(const std::string& json) {
        const std::wstring path = scratch_dir() + L"obs_plugin_test_settings_" +
                                  std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(files_.size()) +
                                  L".json";
        std::ofstream(path.c_str()) << json;
        files_.push_back(path);
        return path;
    }

    // The host with these settings; `extra` options come after the defaults
    // (1280x720 at 30 fps) and override them.
    ChildProcess start_host(const std::string& settings, double seconds, std::vector<std::wstring> extra = {}) {
        std::vector<std::wstring> args{L"--settings", settings_file(settings),
                                       L"--seconds",  std::to_wstring(seconds),
                                       L"--size",     L"1280x720",
                                       L"--fps",      L"30"};
        args.insert(args.end(), extra.begin(), extra.end());
        return ChildProcess::spawn(host_path(), args, true);
    }

    static bool wait_for_line(ChildProcess& host, const std::string& text, DWORD ms) {
        return testkit::wait_until([&] { return host.read_stdout().find(text) != std::string::npos; }, ms);
    }

    // The test producer publishing 640x360 NV12 to QZ RIVU 2 for `seconds`,
    // once its header says Live (at most 20 s); call inside
    // ASSERT_NO_FATAL_FAILURE.
    static void start_live_producer_on_camera_2(int seconds, ChildProcess& producer) {
        const std::vector<std::wstring> args{L"--camera", L"2",       L"--format",  L"nv12",
                                             L"--size",   L"640x360", L"--seconds", std::to_wstring(seconds)};
        producer = ChildProcess::spawn(L"qz_test_producer.exe", args);
        ASSERT_TRUE(testkit::wait_until(
            [] {
                auto m = qz::ChannelHeaderMapping::open(2, 1, qz::ChannelHeaderMapping::Access::ReadOnly);
                return m.valid() &&
                       qz::copy_channel_header(m.view()).state == static_cast<int32_t>(qz::ChannelState::Live);
            },
            20000))
            << "QZ RIVU 2's header never went Live";
    }

    static ChildProcess start_capture(const wchar_t* device, double seconds) {
        return ChildProcess::spawn(L"qz-capture.exe",
                                   {L"--device", device, L"--format", L"NV12", L"--size", L"1280x720", L"--fps", L"30",
                                    L"--seconds", std::to_wstring(seconds), L"--check-pattern"},
                                   true);
    }

    static std::string finish(ChildProcess& p, DWORD ms = 60000) {
        EXPECT_TRUE(p.wait(ms));
        return p.read_stdout();
    }

    std::vector<std::wstring> files_;
};

}  // namespace obs_plugin_tests
