// Live frames through the camera filter: the test producer publishes its
// pattern into camera 1; applications (processes, 32-bit ones from this
// binary's 32-bit build among them) run capture graphs with the camera DLL
// and check every sample they receive. One of them reads back for all;
// when it ends another takes over; a closed or killed producer gives way to
// the standby picture.
#include "filter/relay/relay_layout.h"
#include "filter/test_producer/test_pattern.h"
#include "filter/tests/camera_dll.h"
#include "filter/tools/capture_graph.h"
#include "channel/object_names.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"
#include "testkit/x86_programs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>
#include <string>

using Microsoft::WRL::ComPtr;
using namespace qz::test;

namespace {

// What one application reports, live.
struct AppReport {
    std::atomic<int64_t> patternFrames;  // samples holding the pattern with a new frame number
    std::atomic<int64_t> otherFrames;    // samples without the pattern (standby picture)
    std::atomic<uint32_t> lastNumber;
    std::atomic<int32_t> lastLive;  // the newest sample held the pattern
    std::atomic<int64_t> lastFrameTick;
    std::atomic<int64_t> maxGapMs;  // longest time between new pattern frames since the last reset
    std::atomic<int32_t> resetGap;
};
// Written by 32-bit applications too: one layout in both bitnesses.
static_assert(sizeof(AppReport) == 48);
static_assert(offsetof(AppReport, lastNumber) == 16 && offsetof(AppReport, lastFrameTick) == 24);
static_assert(offsetof(AppReport, resetGap) == 40);
static_assert(std::atomic<int64_t>::is_always_lock_free);

struct ReportMapping {
    qz::UniqueHandle mapping;
    qz::MappedView view;
    AppReport* operator->() const { return view.as<AppReport>(); }
    static ReportMapping open(const std::wstring& scope, const std::wstring& id) {
        ReportMapping m;
        const std::wstring name = L"Local\\QZTest." + scope + L".App." + id;
        m.mapping.reset(
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(AppReport), name.c_str()));
        if (m.mapping) m.view.reset(MapViewOfFile(m.mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(AppReport)));
        return m;
    }
};

qz::ChannelFormat format_code(const std::wstring& f) {
    return f == L"NV12" ? qz::ChannelFormat::NV12 : qz::ChannelFormat::YUY2;
}

// What an RGB32 test producer here publishes: the file input's straight alpha.
const qz::testpattern::RgbPatternMode kRgbMode{qz::AlphaMode::Straight, false};

// The frame number of a sample that holds the pattern exactly.
std::optional<uint32_t> check_sample(bool rgbProducer, const std::wstring& format, uint32_t w, uint32_t h,
                                     const std::vector<uint8_t>& f) {
    if (!rgbProducer) return qz::testpattern::check_test_frame(format_code(format), w, h, f.data(), f.size());
    if (format == L"NV12") return qz::testpattern::check_rgb_nv12_frame(w, h, kRgbMode, f.data(), f.size());
    return qz::testpattern::check_rgb_relay_frame(w, h, kRgbMode, f.data(), f.size());
}

}  // namespace

// args: scope, id, format (NV12|YUY2|RGB32|ARGB32), width, height, and
// "rgb" for an RGB32 producer. Runs a capture graph of camera 1 at that
// format, size and 30 fps until "stop.<id>".
QZ_TEST_HELPER(live_app) {
    const std::wstring scope = args.at(0), id = args.at(1), format = args.at(2);
    const uint32_t w = std::stoul(args.at(3)), h = std::stoul(args.at(4));
    const bool rgbProducer = args.size() > 5 && args.at(5) == L"rgb";
    ReportMapping report = ReportMapping::open(scope, id);
    if (!report.view) return 1;
    ComScope com;
    CameraDll dll;
    ComPtr<IBaseFilter> filter = dll.create_filter();
    if (!filter) return 2;
    GUID subtype{};
    qz::capture::subtype_from_name(format, subtype);
    qz::capture::CaptureGraph graph;
    if (FAILED(graph.build(filter.Get(), subtype, int32_t(w), int32_t(h), 333333))) return 3;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(graph.connection_type().pbFormat);
    if (!vih || vih->bmiHeader.biWidth != LONG(w) || vih->bmiHeader.biHeight != LONG(h)) {
        std::printf("live_app %ls: connected at %ldx%ld instead of %ux%u\n", id.c_str(),
                    vih ? vih->bmiHeader.biWidth : 0L, vih ? vih->bmiHeader.biHeight : 0L, w, h);
        std::fflush(stdout);
        return 5;
    }
    if (FAILED(graph.control()->Run())) return 4;
    testkit::NamedSignal stop(scope, L"stop." + id);
    testkit::NamedSignal(scope, L"ready." + id).set();
    bool have = false;
    uint32_t last = 0;
    size_t seen = 0;
    while (!stop.wait(10)) {
        const size_t count = graph.samples().size();
        if (count == seen) continue;
        seen = count;
        const std::vector<uint8_t> frame = graph.last_frame();
        const int64_t now = int64_t(GetTickCount64());
        if (report->resetGap.exchange(0)) {
            report->maxGapMs.store(0);
            report->lastFrameTick.store(now);
        }
        const auto n = check_sample(rgbProducer, format, w, h, frame);
        report->lastLive.store(n ? 1 : 0);
        if (!n) {
            report->otherFrames.fetch_add(1);
            continue;
        }
        if (have && *n == last) continue;
        if (have) report->maxGapMs.store(std::max(report->maxGapMs.load(), now - report->lastFrameTick.load()));
        have = true;
        last = *n;
        report->lastNumber.store(*n);
        report->lastFrameTick.store(now);
        report->patternFrames.fetch_add(1);
    }
    graph.control()->Stop();
    return 0;
}

namespace {

struct App {
    std::wstring id;
    ReportMapping report;
    testkit::ChildProcess process;
    AppReport* operator->() const { return report.operator->(); }
};

using testkit::Bitness;

// A format, and the bitness of the first application (the one that reads
// back) and of the others.
struct LiveCase {
    const wchar_t* format;
    Bitness first;
    Bitness others;
};

std::string case_name(const LiveCase& c) {
    std::string name = c.format == std::wstring(L"NV12") ? "NV12" : "YUY2";
    if (c.first != Bitness::x64 || c.others != Bitness::x64)
        name += std::string(c.first == Bitness::x86 ? "_x86" : "_x64") +
                (c.others == Bitness::x86 ? "_then_x86" : "_then_x64");
    return name;
}

class LiveFrames : public ::testing::TestWithParam<LiveCase> {
protected:
    std::wstring format() const { return GetParam().format; }
    std::string label() const { return case_name(GetParam()); }

    testkit::ChildProcess start_producer() {
        return testkit::ChildProcess::spawn(L"qz_test_producer.exe",
                                            {L"--camera", L"1", L"--format", format() == L"NV12" ? L"nv12" : L"yuy2",
                                             L"--size", L"1280x720", L"--fps", L"30", L"--stop-event", stop_name()});
    }
    // Waits until the producer's header is Live, so that filters created
    // afterwards offer its format first.
    static bool wait_for_live_header(qz::ChannelFormat format) {
        const wchar_t* name = format == qz::ChannelFormat::NV12   ? L"Local\\QZLAB.QZVCAM.Instance.1.NV12.v3"
                              : format == qz::ChannelFormat::YUY2 ? L"Local\\QZLAB.QZVCAM.Instance.1.YUY2.v3"
                                                                  : L"Local\\QZLAB.QZVCAM.Instance.1.RGB32.v3";
        return testkit::wait_until(
            [&] {
                qz::UniqueHandle m(OpenFileMappingW(FILE_MAP_READ, FALSE, name));
                if (!m) return false;
                qz::MappedView v(MapViewOfFile(m.get(), FILE_MAP_READ, 0, 0, 320));
                if (!v) return false;
                int32_t state = 0;
                std::memcpy(&state, v.as<uint8_t>() + 16, 4);
                return state == 1;
            },
            20000);
    }
    std::wstring stop_name() const { return L"Local\\QZTest." + scope + L".ProducerStop"; }

    // Process id of the read-back owner: the writer of camera 1's relay at
    // 1280x720 in the format under test, 0 when there is none.
    uint32_t relay_writer() const {
        const std::wstring name = qz::relay_name(0, format_code(format()), 1280, 720);
        qz::UniqueHandle m(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
        if (!m) return 0;
        qz::MappedView v(MapViewOfFile(m.get(), FILE_MAP_READ, 0, 0, qz::relay::kCameraHeaderBytes));
        if (!v) return 0;
        uint32_t pid = 0;
        std::memcpy(&pid, v.as<uint8_t>() + offsetof(qz::relay::RelayHeader, writerPid), sizeof pid);
        return pid;
    }

    App start_app(const std::wstring& id, const std::wstring& w, const std::wstring& h, Bitness bits) {
        return start_app_in(id, format(), w, h, L"yuv", bits);
    }
    // pattern: "yuv" (the test producer's NV12 and YUY2) or "rgb" (its RGB32).
    App start_app_in(const std::wstring& id, const std::wstring& fmt, const std::wstring& w, const std::wstring& h,
                     const std::wstring& pattern, Bitness bits = Bitness::x64) {
        App a;
        a.id = id;
        a.report = ReportMapping::open(scope, id);
        a.process = testkit::ChildProcess::spawn_helper("live_app", {scope, id, fmt, w, h, pattern},
                                                        testkit::this_program(bits));
        testkit::NamedSignal ready(scope, L"ready." + id);
        EXPECT_TRUE(testkit::wait_until([&] { return ready.wait(0) || !a.process.running(); }, 30000));
        EXPECT_TRUE(ready.wait(0)) << "application did not start: exit " << a.process.exit_code();
        return a;
    }
    void stop_app(App& a) {
        testkit::NamedSignal(scope, L"stop." + a.id).set();
        EXPECT_TRUE(a.process.wait(15000));
        EXPECT_EQ(a.process.exit_code(), 0u);
    }

    std::wstring scope = testkit::signal_scope();
};

TEST_P(LiveFrames, ApplicationsReceiveTheProducersFramesAndTheStandbyPictureAfterwards) {
    testkit::ChildProcess producer = start_producer();
    ASSERT_TRUE(producer.valid());
    ASSERT_TRUE(wait_for_live_header(format_code(format())));
    // The first application reads back; the others read its relay.
    const LiveCase& c = GetParam();
    App first = start_app(L"first", L"1280", L"720", c.first);
    ASSERT_TRUE(testkit::wait_until([&] { return first->patternFrames.load() > 10; }, 30000))
        << "pattern " << first->patternFrames.load() << " other " << first->otherFrames.load();
    EXPECT_EQ(relay_writer(), first.process.pid()) << "the first application does not read back";
    App second = start_app(L"second", L"1280", L"720", c.others);
    App other = start_app(L"other", L"1920", L"1080", c.others);  // another size: standby picture
    ASSERT_TRUE(testkit::wait_until([&] { return second->patternFrames.load() > 10; }, 30000));
    const uint32_t mark = second->lastNumber.load(), firstMark = first->lastNumber.load();
    Sleep(1000);
    EXPECT_GT(second->lastNumber.load(), mark + 10) << "frame numbers do not advance";
    EXPECT_GT(first->lastNumber.load(), firstMark + 10) << "the reading application's frames do not advance";
    EXPECT_EQ(other->patternFrames.load(), 0);
    EXPECT_GT(other->otherFrames.load(), 10);
    EXPECT_EQ(relay_writer(), first.process.pid());

    // The reading application is killed: the second keeps receiving.
    second->resetGap.store(1);
    Sleep(100);
    const int64_t before = second->patternFrames.load();
    first.process.kill();
    ASSERT_TRUE(testkit::wait_until([&] { return second->patternFrames.load() > before + 30; }, 15000));
    // One of the others (of their bitness) has taken over the read-back.
    const uint32_t owner = relay_writer();
    EXPECT_TRUE(owner == second.process.pid() || owner == other.process.pid()) << "relay writer " << owner;
    printf("[ figure ] %s through the filter: takeover gap %lld ms\n", label().c_str(),
           static_cast<long long>(second->maxGapMs.load()));
    // Loose: the lease alone is retried every 100 ms; the new owner also
    // creates its device first (hundreds of ms on a software adapter).
    EXPECT_LT(second->maxGapMs.load(), 3000);

    // A clean close: the standby picture follows.
    qz::UniqueHandle stop(OpenEventW(EVENT_MODIFY_STATE, FALSE, stop_name().c_str()));
    ASSERT_NE(stop.get(), nullptr);
    const ULONGLONG closedAt = GetTickCount64();
    SetEvent(stop.get());
    stop.reset();
    ASSERT_TRUE(producer.wait(10000));
    ASSERT_TRUE(testkit::wait_until([&] { return second->lastLive.load() == 0; }, 5000));
    printf("[ figure ] %s through the filter: standby %llu ms after the close\n", label().c_str(),
           GetTickCount64() - closedAt);
    Sleep(1500);
    EXPECT_EQ(second->lastLive.load(), 0);
    stop_app(second);
    stop_app(other);
}

TEST_P(LiveFrames, KilledProducerIsNotShownForever) {
    testkit::ChildProcess producer = start_producer();
    ASSERT_TRUE(wait_for_live_header(format_code(format())));
    App app = start_app(L"app", L"1280", L"720", GetParam().first);
    ASSERT_TRUE(testkit::wait_until([&] { return app->patternFrames.load() > 10; }, 30000));
    const ULONGLONG killedAt = GetTickCount64();
    producer.kill();
    ASSERT_TRUE(testkit::wait_until([&] { return app->lastLive.load() == 0; }, 5000))
        << "the killed producer's frame stays";
    printf("[ figure ] %s through the filter: standby %llu ms after the producer was killed\n", label().c_str(),
           GetTickCount64() - killedAt);
    Sleep(1500);
    EXPECT_EQ(app->lastLive.load(), 0);
    stop_app(app);
}

// The camera's settings in the registry, removed again at the end.
class ScopedCameraSettings {
public:
    ~ScopedCameraSettings() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey); }
    bool write(DWORD count, DWORD enabledMask) {
        qz::UniqueRegKey k;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, k.put(),
                            nullptr) != ERROR_SUCCESS)
            return false;
        return RegSetValueExW(k.get(), L"InstanceCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                              sizeof count) == ERROR_SUCCESS &&
               RegSetValueExW(k.get(), L"EnabledMask", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enabledMask),
                              sizeof enabledMask) == ERROR_SUCCESS;
    }

private:
    static constexpr const wchar_t* kKey = L"SOFTWARE\\QZLAB\\QZ RIVU";
};

// Camera 1 is disabled in the settings while a graph receives its producer's
// frames: within the delivery's 500 ms settings refresh the standby picture
// follows and the next Pause or Run is refused; enabled again, live frames
// come back.
TEST(LiveFramesSettings, CameraDisabledWhileAGraphRuns) {
    ScopedCameraSettings settings;
    ASSERT_TRUE(settings.write(1, 1));
    const std::wstring scope = testkit::signal_scope();
    const std::wstring stopName = L"Local\\QZTest." + scope + L".ProducerStop";
    testkit::ChildProcess producer = testkit::ChildProcess::spawn(
        L"qz_test_producer.exe",
        {L"--camera", L"1", L"--format", L"nv12", L"--size", L"1280x720", L"--fps", L"30", L"--stop-event", stopName});
    ASSERT_TRUE(producer.valid());
    ComScope com;
    CameraDll dll;
    ComPtr<IBaseFilter> filter = dll.create_filter();
    ASSERT_TRUE(filter);
    qz::capture::CaptureGraph graph;
    ASSERT_EQ(graph.build(filter.Get(), MEDIASUBTYPE_NV12, 1280, 720, 333333), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control()->Run()));
    auto live = [&] {
        const std::vector<uint8_t> f = graph.last_frame();
        return qz::testpattern::check_test_frame(qz::ChannelFormat::NV12, 1280, 720, f.data(), f.size()).has_value();
    };
    ASSERT_TRUE(testkit::wait_until(live, 30000)) << "no live frame";

    ASSERT_TRUE(settings.write(1, 0));
    const ULONGLONG disabledAt = GetTickCount64();
    ASSERT_TRUE(testkit::wait_until([&] { return !live(); }, 5000)) << "the disabled camera still shows live frames";
    std::printf("[ figure ] standby %llu ms after the camera was disabled\n", GetTickCount64() - disabledAt);
    EXPECT_EQ(filter->Pause(), VFW_E_WRONG_STATE);
    EXPECT_EQ(filter->Run(0), VFW_E_WRONG_STATE);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running) << "the running graph goes on, with the standby picture";
    Sleep(700);
    EXPECT_FALSE(live());
    const size_t before = graph.samples().size();
    Sleep(300);
    EXPECT_GT(graph.samples().size(), before) << "samples still flow";

    ASSERT_TRUE(settings.write(1, 1));
    EXPECT_TRUE(testkit::wait_until(live, 10000)) << "live frames do not come back";
    EXPECT_EQ(graph.control()->Stop(), S_OK);
    graph.release();
    filter.Reset();
    qz::UniqueHandle stop(OpenEventW(EVENT_MODIFY_STATE, FALSE, stopName.c_str()));
    if (stop) SetEvent(stop.get());
    EXPECT_TRUE(producer.wait(10000));
}

// An RGB32 producer (the file input's kind) seen through the filter in the
// three formats made of it; another size gets the standby picture. At
// 1280 x 720 the RGB32 relay frame (3.7 MB) is written by MFCopyImage.
using LiveRgbFrames = LiveFrames;
TEST_P(LiveRgbFrames, ApplicationsReceiveAnRgbProducerInRgb32Argb32AndNv12) {
    testkit::ChildProcess producer = testkit::ChildProcess::spawn(
        L"qz_test_producer.exe", {L"--camera", L"1", L"--format", L"rgb32", L"--alpha", L"straight", L"--size",
                                  L"1280x720", L"--fps", L"30", L"--stop-event", stop_name()});
    ASSERT_TRUE(producer.valid());
    ASSERT_TRUE(wait_for_live_header(qz::ChannelFormat::RGB32));
    App rgb = start_app_in(L"rgb", L"RGB32", L"1280", L"720", L"rgb");
    App argb = start_app_in(L"argb", L"ARGB32", L"1280", L"720", L"rgb");
    App nv12 = start_app_in(L"nv12", L"NV12", L"1280", L"720", L"rgb");
    App other = start_app_in(L"other", L"NV12", L"1920", L"1080", L"rgb");  // another size: standby
    ASSERT_TRUE(testkit::wait_until(
        [&] {
            return rgb->patternFrames.load() > 10 && argb->patternFrames.load() > 10 && nv12->patternFrames.load() > 5;
        },
        40000))
        << "RGB32 " << rgb->patternFrames.load() << "/" << rgb->otherFrames.load() << " ARGB32 "
        << argb->patternFrames.load() << "/" << argb->otherFrames.load() << " NV12 " << nv12->patternFrames.load()
        << "/" << nv12->otherFrames.load();
    const uint32_t mark = rgb->lastNumber.load();
    Sleep(1000);
    EXPECT_GT(rgb->lastNumber.load(), mark + 10) << "frame numbers do not advance";
    // The application at another size starts last: it gets standby samples.
    EXPECT_TRUE(testkit::wait_until([&] { return other->otherFrames.load() > 10; }, 10000));
    EXPECT_EQ(other->patternFrames.load(), 0);
    qz::UniqueHandle stop(OpenEventW(EVENT_MODIFY_STATE, FALSE, stop_name().c_str()));
    ASSERT_NE(stop.get(), nullptr);
    SetEvent(stop.get());
    ASSERT_TRUE(producer.wait(10000));
    ASSERT_TRUE(testkit::wait_until([&] { return nv12->lastLive.load() == 0 && rgb->lastLive.load() == 0; }, 5000));
    for (App* a : {&rgb, &argb, &nv12, &other}) stop_app(*a);
}
INSTANTIATE_TEST_SUITE_P(Rgb, LiveRgbFrames, ::testing::Values(LiveCase{L"RGB32", Bitness::x64, Bitness::x64}),
                         [](const auto&) { return std::string("RGB32"); });

// 64-bit applications alone, then a 32-bit owner with 64-bit others and a
// 64-bit owner with 32-bit others.
INSTANTIATE_TEST_SUITE_P(Formats, LiveFrames,
                         ::testing::Values(LiveCase{L"NV12", Bitness::x64, Bitness::x64},
                                           LiveCase{L"YUY2", Bitness::x64, Bitness::x64},
                                           LiveCase{L"NV12", Bitness::x86, Bitness::x64},
                                           LiveCase{L"YUY2", Bitness::x64, Bitness::x86}),
                         [](const auto& info) { return case_name(info.param); });

}  // namespace
