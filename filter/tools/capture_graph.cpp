#include "filter/tools/capture_graph.h"

#include <qedit.h>

#include <cstring>

namespace qz::capture {

class FrameCollector final : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = --refs_;
        if (n == 0) delete this;
        return ULONG(n);
    }
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        SampleRecord r{};
        r.arrivalQpc = now.QuadPart;
        sample->GetTime(&r.start, &r.stop);
        r.bytes = sample->GetActualDataLength();
        BYTE* data = nullptr;
        std::lock_guard<std::mutex> g(lock_);
        if (SUCCEEDED(sample->GetPointer(&data)) && data && r.bytes > 0) last_.assign(data, data + r.bytes);
        records_.push_back(r);
        if (hook_) hook_();
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }

    std::vector<SampleRecord> records() {
        std::lock_guard<std::mutex> g(lock_);
        return records_;
    }
    std::vector<uint8_t> last() {
        std::lock_guard<std::mutex> g(lock_);
        return last_;
    }
    void set_hook(std::function<void()> hook) {
        std::lock_guard<std::mutex> g(lock_);
        hook_ = std::move(hook);
    }
    void clear() {
        std::lock_guard<std::mutex> g(lock_);
        records_.clear();
        last_.clear();
    }

private:
    std::atomic<LONG> refs_{1};
    std::mutex lock_;
    std::vector<SampleRecord> records_;
    std::vector<uint8_t> last_;
    std::function<void()> hook_;
};

std::vector<VideoDevice> list_video_devices() {
    std::vector<VideoDevice> out;
    ComRef<ICreateDevEnum> devenum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devenum.put_void())))
        return out;
    ComRef<IEnumMoniker> monikers;
    if (devenum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) != S_OK || !monikers)
        return out;
    for (;;) {
        ComRef<IMoniker> m;
        if (monikers->Next(1, m.put(), nullptr) != S_OK) break;
        ComRef<IPropertyBag> bag;
        VideoDevice d;
        if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void()))) {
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

ComRef<IPin> find_pin(IBaseFilter* filter, PIN_DIRECTION dir) {
    ComRef<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put()))) return {};
    for (;;) {
        ComRef<IPin> p;
        if (pins->Next(1, p.put(), nullptr) != S_OK) return {};
        PIN_DIRECTION d;
        if (SUCCEEDED(p->QueryDirection(&d)) && d == dir) return p;
    }
}

bool subtype_from_name(const std::wstring& name, GUID& subtype) {
    if (name == L"RGB32") subtype = MEDIASUBTYPE_RGB32;
    else if (name == L"ARGB32") subtype = MEDIASUBTYPE_ARGB32;
    else if (name == L"NV12") subtype = MEDIASUBTYPE_NV12;
    else if (name == L"YUY2") subtype = MEDIASUBTYPE_YUY2;
    else return false;
    return true;
}

CaptureGraph::CaptureGraph() = default;

CaptureGraph::~CaptureGraph() { release(); }

void CaptureGraph::release() {
    if (control_) control_->Stop();
    control_.reset();
    if (graph_) {
        // Remove every filter so that no reference cycle keeps them.
        for (;;) {
            ComRef<IEnumFilters> filters;
            if (FAILED(graph_->EnumFilters(filters.put()))) break;
            ComRef<IBaseFilter> f;
            if (filters->Next(1, f.put(), nullptr) != S_OK) break;
            filters.reset();
            if (FAILED(graph_->RemoveFilter(f.get()))) break;
        }
    }
    graph_.reset();
    grabber_.reset();
    renderer_.reset();
    if (collector_) collector_->Release();
    collector_ = nullptr;
    if (connection_.pbFormat) CoTaskMemFree(connection_.pbFormat);
    if (connection_.pUnk) connection_.pUnk->Release();
    connection_ = AM_MEDIA_TYPE{};
}

HRESULT CaptureGraph::build(IBaseFilter* source, const GUID& subtype, int32_t width, int32_t height, int64_t avg) {
    release();
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph_.put_void());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph_->QueryInterface(IID_IMediaControl, control_.put_void()))) return hr;
    if (FAILED(hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     grabber_.put_void())))
        return hr;
    if (FAILED(hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     renderer_.put_void())))
        return hr;
    if (FAILED(hr = graph_->AddFilter(source, L"Source"))) return hr;
    if (FAILED(hr = graph_->AddFilter(grabber_.get(), L"Grabber"))) return hr;
    if (FAILED(hr = graph_->AddFilter(renderer_.get(), L"Renderer"))) return hr;

    ComRef<ISampleGrabber> grab;
    if (FAILED(hr = grabber_->QueryInterface(IID_ISampleGrabber, grab.put_void()))) return hr;
    AM_MEDIA_TYPE want{};
    want.majortype = MEDIATYPE_Video;
    want.subtype = subtype;
    if (FAILED(hr = grab->SetMediaType(&want))) return hr;
    collector_ = new FrameCollector();
    if (FAILED(hr = grab->SetCallback(collector_, 0))) return hr;

    ComRef<IPin> out = find_pin(source, PINDIR_OUTPUT);
    ComRef<IPin> grab_in = find_pin(grabber_.get(), PINDIR_INPUT);
    ComRef<IPin> grab_out = find_pin(grabber_.get(), PINDIR_OUTPUT);
    ComRef<IPin> render_in = find_pin(renderer_.get(), PINDIR_INPUT);
    if (!out || !grab_in || !grab_out || !render_in) return E_UNEXPECTED;

    if (width > 0) {
        ComRef<IAMStreamConfig> config;
        if (FAILED(hr = out->QueryInterface(IID_IAMStreamConfig, config.put_void()))) return hr;
        int count = 0, size = 0;
        if (FAILED(hr = config->GetNumberOfCapabilities(&count, &size))) return hr;
        hr = VFW_E_NO_ACCEPTABLE_TYPES;
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            VIDEO_STREAM_CONFIG_CAPS caps{};
            if (config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)) != S_OK || !mt) continue;
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
            bool match = mt->subtype == subtype && vih && vih->bmiHeader.biWidth == width &&
                         vih->bmiHeader.biHeight == height && (avg <= 0 || vih->AvgTimePerFrame == avg);
            if (match) hr = config->SetFormat(mt);
            if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
            if (mt->pUnk) mt->pUnk->Release();
            CoTaskMemFree(mt);
            if (match) break;
        }
        if (FAILED(hr)) return hr;
    }
    if (FAILED(hr = graph_->ConnectDirect(out.get(), grab_in.get(), nullptr))) return hr;
    if (FAILED(hr = graph_->ConnectDirect(grab_out.get(), render_in.get(), nullptr))) return hr;
    return out->ConnectionMediaType(&connection_);
}

std::vector<SampleRecord> CaptureGraph::samples() const {
    return collector_ ? collector_->records() : std::vector<SampleRecord>{};
}

std::vector<uint8_t> CaptureGraph::last_frame() const {
    return collector_ ? collector_->last() : std::vector<uint8_t>{};
}

void CaptureGraph::set_sample_hook(std::function<void()> hook) {
    if (collector_) collector_->set_hook(std::move(hook));
}

void CaptureGraph::clear_samples() {
    if (collector_) collector_->clear();
}

}  // namespace qz::capture
