// qz-capture: lists the system's video capture devices, or captures a few
// seconds from one of them through a filter graph (sample grabber, null
// renderer), prints the measured frame rate and writes the last frame as
// a PNG, or its sample bytes as they came. With --check-pattern (NV12,
// YUY2) every sample is checked for the test producers' stamped pattern
// and a line tells how many held it and whether their stamps advanced.
//   qz-capture --list
//   qz-capture [--device NAME] [--seconds N] [--format RGB32|ARGB32|NV12|YUY2]
//              [--size WxH] [--fps N] [--png FILE] [--raw FILE] [--check-pattern]
//              [--stamps | --stamp-range FIRST-LAST] [--stamp-file FILE]
// --stamps reads only the frame stamp in every sample (NV12, YUY2: the test
// producer's; RGB32: the RGB stamp's blocks, as the RGB32 test producer
// and the stand-in OBS's program carry it), on the delivery thread, and
// prints one more line: "stamps: <samples> samples, <stamped> stamped,
// <new> new, <missed> missed, longest gap <g>" counted from the second
// frame number seen on, where a new sample carries a frame number not seen
// before, a missed frame is a number between the lowest and the highest
// seen that never came, and the longest gap is the most missed frames in a
// row. --stamp-range counts only the samples of frames FIRST..LAST (a
// window that receivers started at different times share), and a missed
// frame is one of them that never came. --stamp-file writes the new frame
// numbers counted, one per line, in the order they came. Samples are then
// not kept.
#include "filter/tools/capture_graph.h"
#include "filter/test_producer/test_pattern.h"
#include "filter/tools/frame_to_bgra.h"
#include "channel/win32/win_handle.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;
using namespace qz::capture;

namespace {

// Frame numbers of the test producer, both ends included.
struct FrameRange {
    uint32_t first = 0, last = 0;
};

struct Options {
    bool list = false;
    std::wstring device = L"QZ RIVU";
    double seconds = 3;
    std::wstring format = L"RGB32";
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t fps = 30;
    std::wstring png;
    std::wstring raw;
    std::wstring stampFile;
    bool checkPattern = false;
    bool stamps = false;
    std::optional<FrameRange> stampRange;
};

// What --check-pattern saw of the samples it looked at: those holding the pattern, new stamps among
// them, and whether each new stamp was above the one before.
struct PatternCheck {
    uint64_t samples = 0, patterned = 0, fresh = 0;
    uint32_t first = 0, last = 0;
    bool advancing = true;
    bool lastHeldIt = false;  // the newest sample looked at held the pattern

    void add(const std::optional<uint32_t>& stamp) {
        ++samples;
        lastHeldIt = stamp.has_value();
        if (!stamp) return;
        if (patterned++ == 0) {
            first = last = *stamp;
            fresh = 1;
        } else if (*stamp != last) {
            advancing = advancing && *stamp > last;
            last = *stamp;
            ++fresh;
        }
    }
};

// The stamps of the samples, counted on the delivery thread.
class StampCount {
public:
    StampCount(qz::ChannelFormat format, uint32_t w, uint32_t h, std::optional<FrameRange> range)
        : format_(format), width_(w), height_(h), range_(range) {}
    void add(IMediaSample* sample) {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data) return;
        const uint64_t bytes = uint64_t(sample->GetActualDataLength());
        const auto n = format_ == qz::ChannelFormat::RGB32
                           ? qz::testpattern::read_rgb_stamp(width_, height_, data, bytes)
                           : qz::testpattern::read_test_stamp(format_, width_, height_, data, bytes);
        std::lock_guard<std::mutex> g(lock_);
        if (range_) {
            if (!n || *n < range_->first || *n > range_->last) return;
        } else if (stamped_ == 0) {
            // The first frame may have waited in the producer's texture since
            // before anyone received: counting starts at the frame after it.
            if (!n || (first_ && *n == *first_)) return;
            if (!first_) {
                first_ = n;
                return;
            }
        }
        ++samples_;
        if (!n) return;
        ++stamped_;
        if (!seen_.insert(*n).second) return;
        ++fresh_;
        order_.push_back(*n);
    }
    void print() {
        std::lock_guard<std::mutex> g(lock_);
        const uint64_t lowest = range_ ? range_->first : seen_.empty() ? 0 : *seen_.begin();
        const uint64_t highest = range_ ? range_->last : seen_.empty() ? 0 : *seen_.rbegin();
        const uint64_t span = range_ || fresh_ ? highest - lowest + 1 : 0;
        // The most frames in a row that never came, between the ends.
        uint64_t gap = 0, previous = lowest;
        bool first = true;
        for (uint32_t n : seen_) {
            gap = std::max<uint64_t>(gap, n - previous - (first ? 0 : 1));
            previous = n;
            first = false;
        }
        if (range_) gap = std::max<uint64_t>(gap, first ? span : highest - previous);
        std::wprintf(L"stamps: %llu samples, %llu stamped, %llu new, %llu missed, longest gap %llu\n", samples_,
                     stamped_, fresh_, static_cast<unsigned long long>(span - fresh_),
                     static_cast<unsigned long long>(gap));
    }
    // The new frame numbers in the order they came.
    std::vector<uint32_t> order() {
        std::lock_guard<std::mutex> g(lock_);
        return order_;
    }

private:
    qz::ChannelFormat format_;
    uint32_t width_, height_;
    std::optional<FrameRange> range_;
    std::mutex lock_;
    unsigned long long samples_ = 0, stamped_ = 0, fresh_ = 0;
    std::optional<uint32_t> first_;  // the frame number before counting
    std::set<uint32_t> seen_;        // the frame numbers counted
    std::vector<uint32_t> order_;    // the same, as they came
};

bool parse(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        auto next = [&]() -> const wchar_t* { return i + 1 < argc ? argv[++i] : nullptr; };
        const wchar_t* v = nullptr;
        if (a == L"--list")
            o.list = true;
        else if (a == L"--device" && (v = next()))
            o.device = v;
        else if (a == L"--seconds" && (v = next()))
            o.seconds = wcstod(v, nullptr);
        else if (a == L"--format" && (v = next()))
            o.format = v;
        else if (a == L"--size" && (v = next())) {
            if (swscanf(v, L"%ux%u", &o.width, &o.height) != 2) return false;
        } else if (a == L"--fps" && (v = next()))
            o.fps = uint32_t(wcstoul(v, nullptr, 10));
        else if (a == L"--png" && (v = next()))
            o.png = v;
        else if (a == L"--raw" && (v = next()))
            o.raw = v;
        else if (a == L"--check-pattern")
            o.checkPattern = true;
        else if (a == L"--stamps")
            o.stamps = true;
        else if (a == L"--stamp-range" && (v = next())) {
            FrameRange r;
            if (swscanf(v, L"%u-%u", &r.first, &r.last) != 2 || r.last < r.first) return false;
            o.stamps = true;
            o.stampRange = r;
        } else if (a == L"--stamp-file" && (v = next())) {
            o.stampFile = v;
            o.stamps = true;
        } else
            return false;
    }
    return o.seconds > 0 && o.fps > 0 && o.width > 0 && o.height > 0;
}

HRESULT write_png(const std::wstring& path, const std::vector<uint8_t>& bgra, uint32_t w, uint32_t h) {
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr =
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, &factory);
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (SUCCEEDED(hr)) hr = factory->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(w, h);
    WICPixelFormatGUID pf = GUID_WICPixelFormat32bppBGRA;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&pf);
    if (SUCCEEDED(hr) && pf != GUID_WICPixelFormat32bppBGRA) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = frame->WritePixels(h, w * 4, UINT(bgra.size()), const_cast<BYTE*>(bgra.data()));
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    return hr;
}

bool write_raw(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int capture(const Options& o) {
    const qz::VideoFormat* format = qz::video_format_named(o.format);
    GUID subtype;
    if (!format || !subtype_from_name(o.format, subtype)) {
        std::fwprintf(stderr, L"unknown format %ls\n", o.format.c_str());
        return 2;
    }
    ComPtr<IBaseFilter> source;
    for (auto& d : list_video_devices())
        if (d.name == o.device) d.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, &source);
    if (!source) {
        std::fwprintf(stderr, L"no video capture device named \"%ls\"\n", o.device.c_str());
        return 3;
    }
    const qz::ChannelFormat channel = qz::channel_format_of(format->code);
    StampCount stamps(channel, o.width, o.height, o.stampRange);  // outlives the graph, which calls it
    CaptureGraph graph;
    const int64_t interval = 10000000 / o.fps;
    HRESULT hr = graph.build(source.Get(), subtype, int32_t(o.width), int32_t(o.height), interval);
    source.Reset();
    if (FAILED(hr)) {
        std::fwprintf(stderr, L"could not build the graph: 0x%08lX\n", hr);
        return 4;
    }
    if (o.stamps) {
        graph.keep_last_frame(!o.png.empty() || !o.raw.empty() || o.checkPattern);
        graph.set_sample_hook([&stamps](IMediaSample* sample) { stamps.add(sample); });
    }
    PatternCheck check;
    const qz::ChannelFormat pattern_format = o.format == L"NV12" ? qz::ChannelFormat::NV12 : qz::ChannelFormat::YUY2;
    hr = graph.control()->Run();
    if (FAILED(hr)) {
        std::fwprintf(stderr, L"Run failed: 0x%08lX\n", hr);
        return 5;
    }
    if (o.checkPattern) {
        // Each new sample's bytes, polled (the grabber's hook runs under its lock).
        const ULONGLONG end = GetTickCount64() + ULONGLONG(o.seconds * 1000);
        for (size_t seen = 0; GetTickCount64() < end; Sleep(3)) {
            const size_t count = graph.samples().size();
            if (count == seen) continue;
            seen = count;
            const std::vector<uint8_t> frame = graph.last_frame();
            check.add(qz::testpattern::check_test_frame(pattern_format, o.width, o.height, frame.data(), frame.size()));
        }
    } else {
        Sleep(DWORD(o.seconds * 1000));
    }
    graph.control()->Stop();
    auto samples = graph.samples();
    auto last = graph.last_frame();
    graph.release();

    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    double rate = 0, span = 0;
    // The first samples wait for the graph's start time; measure after them.
    size_t first = samples.size() > 10 ? 5 : 0;
    if (samples.size() > first + 1) {
        span = double(samples.back().arrivalQpc - samples[first].arrivalQpc) / double(f.QuadPart);
        rate = span > 0 ? double(samples.size() - 1 - first) / span : 0;
    }
    std::wprintf(L"device \"%ls\": %ls %ux%u @ %u fps: %zu frames in %.1f s, measured %.2f frames/s\n",
                 o.device.c_str(), o.format.c_str(), o.width, o.height, o.fps, samples.size(), o.seconds, rate);
    if (o.checkPattern) {
        std::wprintf(L"pattern: %llu of %llu samples, %llu new frames, stamps %u..%u, %ls, last=%ls\n",
                     static_cast<unsigned long long>(check.patterned), static_cast<unsigned long long>(check.samples),
                     static_cast<unsigned long long>(check.fresh), check.first, check.last,
                     check.advancing ? L"advancing" : L"not advancing", check.lastHeldIt ? L"pattern" : L"other");
    }
    if (o.stamps) stamps.print();
    if (!o.stampFile.empty()) {
        std::string lines;
        for (uint32_t n : stamps.order()) lines += std::to_string(n) + "\n";
        if (!write_raw(o.stampFile, std::vector<uint8_t>(lines.begin(), lines.end()))) {
            std::fwprintf(stderr, L"could not write %ls\n", o.stampFile.c_str());
            return 7;
        }
    }
    if (samples.empty()) return 6;
    if (!o.png.empty()) {
        auto bgra = frame_to_bgra(format->code, last, o.width, o.height);
        if (bgra.empty() || FAILED(hr = write_png(o.png, bgra, o.width, o.height))) {
            std::fwprintf(stderr, L"could not write %ls: 0x%08lX\n", o.png.c_str(), hr);
            return 7;
        }
        std::wprintf(L"wrote the last frame to %ls\n", o.png.c_str());
    }
    if (!o.raw.empty()) {
        if (!write_raw(o.raw, last)) {
            std::fwprintf(stderr, L"could not write %ls\n", o.raw.c_str());
            return 7;
        }
        std::wprintf(L"wrote the last sample's %zu bytes to %ls\n", last.size(), o.raw.c_str());
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fwprintf(stderr,
                      L"usage: qz-capture --list\n"
                      L"       qz-capture [--device NAME] [--seconds N] [--format RGB32|ARGB32|NV12|YUY2] "
                      L"[--size WxH] [--fps N] [--png FILE] [--raw FILE] [--check-pattern] "
                      L"[--stamps | --stamp-range FIRST-LAST] [--stamp-file FILE]\n");
        return 2;
    }
    const qz::ComApartment com = qz::initialize_com();
    if (!com) return 1;
    if (o.list) {
        for (auto& d : list_video_devices()) std::wprintf(L"%ls\n", d.name.c_str());
        return 0;
    }
    return capture(o);
}
