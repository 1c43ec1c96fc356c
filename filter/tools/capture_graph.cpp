/*
 * Runs a DirectShow graph of source, sample grabber and null renderer, and keeps a record of the
 * samples that pass through it. CaptureGraph::build creates and connects the filters and installs
 * a FrameCollector as the grabber's callback; the reading and setting methods of CaptureGraph then
 * forward to that collector. Samples arrive on a streaming thread while callers read from their
 * own, so the collector's mutex guards the shared state and readers get copies. The collector
 * exists only after build has got far enough to create it: before that, and after release, readers
 * return empty results and setters do nothing.
 */
#include "filter/tools/capture_graph.h"

#include "channel/win32/com_object.h"
#include "filter/media/media_type_win.h"

#include <qedit.h>

#include <algorithm>
#include <cstring>

using Microsoft::WRL::ComPtr;

namespace qz::capture {

class FrameCollector final : public ComObject<FrameCollector, ISampleGrabberCB> {
public:
    // The hook runs while lock_ is held, so it must not call back into the collector, for instance
    // through CaptureGraph::samples(): the mutex is not recursive. A slow hook also holds up every
    // reader.
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        SampleRecord r{};
        // Taken before the lock, so neither waiting for a reader nor copying the frame shifts the
        // arrival time.
        r.arrivalQpc = now.QuadPart;
        sample->GetTime(&r.start, &r.stop);
        r.bytes = sample->GetActualDataLength();
        BYTE* data = nullptr;
        std::lock_guard<std::mutex> g(lock_);
        // A sample without readable bytes still gets a record but leaves last_ as it was, so last_
        // can be older than the newest record.
        if (keepLast_ && SUCCEEDED(sample->GetPointer(&data)) && data && r.bytes > 0)
            last_.assign(data, data + r.bytes);
        records_.push_back(r);
        if (hook_) hook_(sample);
        return S_OK;
    }
    // Only there to complete the interface: build registers the callback with method 0, which
    // selects SampleCB.
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }

    std::vector<SampleRecord> records() {
        std::lock_guard<std::mutex> g(lock_);
        return records_;
    }
    std::vector<uint8_t> last() {
        std::lock_guard<std::mutex> g(lock_);
        return last_;
    }
    void set_hook(std::function<void(IMediaSample*)> hook) {
        std::lock_guard<std::mutex> g(lock_);
        hook_ = std::move(hook);
    }
    void clear() {
        std::lock_guard<std::mutex> g(lock_);
        records_.clear();
        last_.clear();
    }
    void keep_last(bool keep) {
        std::lock_guard<std::mutex> g(lock_);
        keepLast_ = keep;
        // Dropping the old frame here makes last() return empty while keeping is off, rather than
        // a stale picture.
        if (!keep) last_.clear();
    }

private:
    std::mutex lock_;
    std::vector<SampleRecord> records_;
    std::vector<uint8_t> last_;
    bool keepLast_ = true;
    std::function<void(IMediaSample*)> hook_;
};

std::vector<VideoDevice> list_video_devices() {
    std::vector<VideoDevice> out;
    ComPtr<ICreateDevEnum> devenum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, &devenum)))
        return out;
    ComPtr<IEnumMoniker> monikers;
    // With no device in the category the call returns S_FALSE and a null enumerator, which FAILED
    // would let through; hence the comparison with S_OK.
    if (devenum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK || !monikers) return out;
    for (;;) {
        ComPtr<IMoniker> m;
        if (monikers->Next(1, &m, nullptr) != S_OK) break;
        ComPtr<IPropertyBag> bag;
        VideoDevice d;
        // A device whose name cannot be read is still listed, with an empty name.
        if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, &bag))) {
            VARIANT v;
            VariantInit(&v);
            if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) d.name = v.bstrVal;
            VariantClear(&v);
        }
        d.moniker = std::move(m);
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<std::wstring> listed_video_device_names() {
    std::vector<std::wstring> names;
    for (auto& d : list_video_devices()) names.push_back(std::move(d.name));
    // Equal names stay in the list, one entry per device.
    std::sort(names.begin(), names.end());
    return names;
}

ComPtr<IPin> find_pin(IBaseFilter* filter, PIN_DIRECTION dir) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins))) return {};
    for (;;) {
        ComPtr<IPin> p;
        if (pins->Next(1, &p, nullptr) != S_OK) return {};
        PIN_DIRECTION d;
        if (SUCCEEDED(p->QueryDirection(&d)) && d == dir) return p;
    }
}

bool subtype_from_name(const std::wstring& name, GUID& subtype) {
    const VideoFormat* format = video_format_named(name);
    if (!format) return false;
    subtype = to_win_guid(format->subtype);
    return true;
}

CaptureGraph::CaptureGraph() = default;

CaptureGraph::~CaptureGraph() { release(); }

// Safe to repeat, since each step copes with null members; build and the destructor both rely on
// that. Streaming is stopped first, before the filters and the collector are let go.
void CaptureGraph::release() {
    if (control_) control_->Stop();
    control_.Reset();
    if (graph_) {
        // Remove every filter so that no reference cycle keeps them.
        for (;;) {
            // Removing a filter changes the list under an open enumerator, so every round takes a
            // new one and removes its first filter. A failed removal ends the loop, which would
            // otherwise meet the same filter forever.
            ComPtr<IEnumFilters> filters;
            if (FAILED(graph_->EnumFilters(&filters))) break;
            ComPtr<IBaseFilter> f;
            if (filters->Next(1, &f, nullptr) != S_OK) break;
            filters.Reset();
            if (FAILED(graph_->RemoveFilter(f.Get()))) break;
        }
    }
    graph_.Reset();
    grabber_.Reset();
    renderer_.Reset();
    collector_.Reset();
    connection_.reset();
}

HRESULT CaptureGraph::build(IBaseFilter* source, const GUID& subtype, int32_t width, int32_t height, int64_t avg) {
    // Makes build repeatable. A build that fails midway leaves its partial members in place until
    // the next build or release.
    release();
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &graph_);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph_->QueryInterface(IID_IMediaControl, &control_))) return hr;
    if (FAILED(hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, &grabber_)))
        return hr;
    if (FAILED(hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, &renderer_)))
        return hr;
    if (FAILED(hr = graph_->AddFilter(source, L"Source"))) return hr;
    if (FAILED(hr = graph_->AddFilter(grabber_.Get(), L"Grabber"))) return hr;
    if (FAILED(hr = graph_->AddFilter(renderer_.Get(), L"Renderer"))) return hr;

    ComPtr<ISampleGrabber> grab;
    if (FAILED(hr = grabber_->QueryInterface(IID_ISampleGrabber, &grab))) return hr;
    AM_MEDIA_TYPE want{};
    want.majortype = MEDIATYPE_Video;
    want.subtype = subtype;
    if (FAILED(hr = grab->SetMediaType(&want))) return hr;
    // Each build starts with a new collector: records are empty, the hook is unset and frames are
    // kept again, so callers apply set_sample_hook and keep_last_frame after build.
    collector_ = FrameCollector::create();
    if (!collector_) return E_OUTOFMEMORY;
    if (FAILED(hr = grab->SetCallback(collector_.Get(), 0))) return hr;

    ComPtr<IPin> out = find_pin(source, PINDIR_OUTPUT);
    ComPtr<IPin> grab_in = find_pin(grabber_.Get(), PINDIR_INPUT);
    ComPtr<IPin> grab_out = find_pin(grabber_.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> render_in = find_pin(renderer_.Get(), PINDIR_INPUT);
    if (!out || !grab_in || !grab_out || !render_in) return E_UNEXPECTED;

    if (width > 0) {
        ComPtr<IAMStreamConfig> config;
        if (FAILED(hr = out->QueryInterface(IID_IAMStreamConfig, &config))) return hr;
        int count = 0, size = 0;
        if (FAILED(hr = config->GetNumberOfCapabilities(&count, &size))) return hr;
        // Stands as the result when no offered type matches, so build fails instead of connecting
        // with another size.
        hr = VFW_E_NO_ACCEPTABLE_TYPES;
        for (int i = 0; i < count; ++i) {
            UniqueMediaTypePtr mt;
            VIDEO_STREAM_CONFIG_CAPS caps{};
            if (config->GetStreamCaps(i, mt.put(), reinterpret_cast<BYTE*>(&caps)) != S_OK || !mt) continue;
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.get()->pbFormat);
            // The interval is compared exactly, in 100 ns units: 30 fps asked for as 10000000 / 30
            // gives 333333, and an offer of 333334 is passed over. With avg at 0 or below, the
            // first type of the right subtype and size wins.
            const bool match = mt.get()->subtype == subtype && vih && vih->bmiHeader.biWidth == width &&
                               vih->bmiHeader.biHeight == height && (avg <= 0 || vih->AvgTimePerFrame == avg);
            if (match) {
                hr = config->SetFormat(mt.get());
                break;
            }
        }
        if (FAILED(hr)) return hr;
    }
    // ConnectDirect inserts no converter between the pins, so the source itself has to deliver the
    // subtype set on the grabber.
    if (FAILED(hr = graph_->ConnectDirect(out.Get(), grab_in.Get(), nullptr))) return hr;
    if (FAILED(hr = graph_->ConnectDirect(grab_out.Get(), render_in.Get(), nullptr))) return hr;
    // Failure to read the agreed type fails the whole build, although the pins are already
    // connected.
    return out->ConnectionMediaType(connection_.receive());
}

std::vector<SampleRecord> CaptureGraph::samples() const {
    return collector_ ? collector_->records() : std::vector<SampleRecord>{};
}

std::vector<uint8_t> CaptureGraph::last_frame() const {
    return collector_ ? collector_->last() : std::vector<uint8_t>{};
}

void CaptureGraph::set_sample_hook(std::function<void(IMediaSample*)> hook) {
    if (collector_) collector_->set_hook(std::move(hook));
}

void CaptureGraph::keep_last_frame(bool keep) {
    if (collector_) collector_->keep_last(keep);
}

void CaptureGraph::clear_samples() {
    if (collector_) collector_->clear();
}

}  // namespace qz::capture
