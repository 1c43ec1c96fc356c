#include "filter/dshow/output_filter.h"

#include <new>

namespace DShow {

// ---- SourceMiscFlags ----

STDMETHODIMP SourceMiscFlags::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAMFilterMiscFlags) {
        *ppv = static_cast<IAMFilterMiscFlags*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SourceMiscFlags::AddRef() { return ULONG(++refs_); }

STDMETHODIMP_(ULONG) SourceMiscFlags::Release() {
    LONG n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
}

STDMETHODIMP_(ULONG) SourceMiscFlags::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

// ---- OutputFilter ----

OutputFilter::OutputFilter() : pin_(*this), misc_(qz::ComRef<SourceMiscFlags>::adopt(new SourceMiscFlags())) {}

OutputFilter::~OutputFilter() = default;

STDMETHODIMP OutputFilter::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
        *ppv = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    if (riid == IID_IAMFilterMiscFlags) {
        *ppv = static_cast<IAMFilterMiscFlags*>(misc_.get());
        misc_->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) OutputFilter::AddRef() { return ULONG(++refs_); }

STDMETHODIMP_(ULONG) OutputFilter::Release() {
    LONG n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
}

STDMETHODIMP OutputFilter::GetClassID(CLSID*) { return E_NOTIMPL; }

STDMETHODIMP OutputFilter::Stop() {
    std::unique_lock<std::mutex> state(state_mutex_, std::try_to_lock);
    if (!state.owns_lock()) return VFW_E_WRONG_STATE;
    HRESULT hr = pin_.stop_delivery();
    if (SUCCEEDED(hr)) set_state(State_Stopped);
    return hr;
}

STDMETHODIMP OutputFilter::Pause() { return start(State_Paused); }

STDMETHODIMP OutputFilter::Run(REFERENCE_TIME) { return start(State_Running); }

HRESULT OutputFilter::start(FILTER_STATE target) {
    std::unique_lock<std::mutex> state(state_mutex_, std::try_to_lock);
    if (!state.owns_lock()) return VFW_E_WRONG_STATE;
    qz::ComRef<IMemAllocator> allocator;
    if (!pin_.take_allocator_for_start(allocator)) return VFW_E_WRONG_STATE;
    if (this->state() == State_Stopped && allocator) {
        HRESULT hr = allocator->Commit();
        if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    }
    pin_.unblock_and_set_state(target);
    return S_OK;
}

STDMETHODIMP OutputFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = this->state();
    return S_OK;
}

STDMETHODIMP OutputFilter::SetSyncSource(IReferenceClock* clock) {
    if (clock == clock_.get()) return S_OK;
    clock_ = qz::ComRef<IReferenceClock>::share(clock);
    return S_OK;
}

STDMETHODIMP OutputFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    *clock = qz::ComRef<IReferenceClock>(clock_).detach();
    return S_OK;
}

STDMETHODIMP OutputFilter::EnumPins(IEnumPins** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) OutputEnumPins(*this, 0);
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP OutputFilter::FindPin(LPCWSTR id, IPin** out) {
    if (!out) return E_POINTER;
    if (id && lstrcmpW(id, L"Output Pin") == 0) {
        *out = static_cast<IPin*>(&pin_);
        pin_.AddRef();
        return S_OK;
    }
    *out = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP OutputFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    try {
        std::wstring name = filter_name();
        size_t n = name.size() < 127 ? name.size() : 127;
        name.copy(info->achName, n);
        info->achName[n] = 0;
    } catch (...) {
        info->achName[0] = 0;
    }
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
}

STDMETHODIMP OutputFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR) {
    graph_ = graph;
    return S_OK;
}

STDMETHODIMP OutputFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// ---- OutputEnumPins ----

OutputEnumPins::OutputEnumPins(OutputFilter& filter, ULONG position) noexcept
    : filter_(filter), position_(position) {
    filter_.AddRef();
}

OutputEnumPins::~OutputEnumPins() { filter_.Release(); }

STDMETHODIMP OutputEnumPins::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumPins) {
        *ppv = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) OutputEnumPins::AddRef() { return ULONG(++refs_); }

STDMETHODIMP_(ULONG) OutputEnumPins::Release() {
    LONG n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
}

STDMETHODIMP OutputEnumPins::Next(ULONG n, IPin** pins, ULONG* fetched) {
    if (!pins) return E_POINTER;
    ULONG got = 0;
    if (n > 0 && position_.load() == 0) {
        pins[0] = static_cast<IPin*>(&filter_.pin());
        pins[0]->AddRef();
        position_.store(1);
        got = 1;
    }
    if (fetched) *fetched = got;
    return got == n ? S_OK : S_FALSE;
}

STDMETHODIMP OutputEnumPins::Skip(ULONG n) {
    // Kept at most 2 so that a huge n cannot wrap back into range.
    uint64_t pos = uint64_t(position_.load()) + n;
    position_.store(ULONG(pos > 2 ? 2 : pos));
    return pos > 1 ? S_FALSE : S_OK;
}

STDMETHODIMP OutputEnumPins::Reset() {
    position_.store(0);
    return S_OK;
}

STDMETHODIMP OutputEnumPins::Clone(IEnumPins** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) OutputEnumPins(filter_, position_.load());
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace DShow
