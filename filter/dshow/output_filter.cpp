/*
 * Keeps the filter's stopped, paused or running state and moves the pin along with it. Pause and
 * Run share start(), which commits the pin's allocator when leaving the stopped state and then has
 * the pin unblock and set the state in one step. Stop works the other way round: the pin is
 * drained first and the state changes last.
 */
#include "filter/dshow/output_filter.h"

#include "filter/dshow/output_enum_pins.h"

#include <new>

using Microsoft::WRL::ComPtr;

namespace DShow {

OutputFilter::OutputFilter() : pin_(*this), misc_(SourceMiscFlags::create()) {
    if (!misc_) throw std::bad_alloc();
}

OutputFilter::~OutputFilter() = default;

STDMETHODIMP OutputFilter::QueryInterface(REFIID riid, void** ppv) {
    if (ppv && riid == IID_IAMFilterMiscFlags) return misc_.CopyTo(riid, ppv);
    return ComObject::QueryInterface(riid, ppv);
}

STDMETHODIMP OutputFilter::GetClassID(CLSID*) { return E_NOTIMPL; }

STDMETHODIMP OutputFilter::Stop() {
    std::unique_lock<std::mutex> state(stateMutex_, std::try_to_lock);
    if (!state.owns_lock()) return VFW_E_WRONG_STATE;
    HRESULT hr = pin_.stop_delivery();
    // A failed stop keeps the old state, and start() refuses for as long as the pin stays blocked.
    if (SUCCEEDED(hr)) set_state(State_Stopped);
    return hr;
}

STDMETHODIMP OutputFilter::Pause() { return start(State_Paused); }

STDMETHODIMP OutputFilter::Run(REFERENCE_TIME) { return start(State_Running); }

HRESULT OutputFilter::start(FILTER_STATE target) {
    std::unique_lock<std::mutex> state(stateMutex_, std::try_to_lock);
    if (!state.owns_lock()) return VFW_E_WRONG_STATE;
    ComPtr<IMemAllocator> allocator;
    if (!pin_.take_allocator_for_start(allocator)) return VFW_E_WRONG_STATE;
    // Going between paused and running finds the allocator already committed. An unconnected pin
    // has none, and the filter starts without it.
    if (this->state() == State_Stopped && allocator) {
        HRESULT hr = allocator->Commit();
        // A success code other than S_OK also ends the start, turned into E_FAIL so that the
        // caller does not take it for success.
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
    if (clock == clock_.Get()) return S_OK;
    clock_ = clock;
    return S_OK;
}

STDMETHODIMP OutputFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    return clock_.CopyTo(clock);
}

STDMETHODIMP OutputFilter::EnumPins(IEnumPins** out) {
    if (!out) return E_POINTER;
    *out = OutputEnumPins::create(*this, 0).Detach();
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
        // achName holds 128 characters: a name of 200 is cut to 127 and the terminator.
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

}  // namespace DShow
