#pragma once
// DirectShow source filter with one output pin: filter state, reference
// clock, graph, pin enumeration and lookup. The camera filter derives from
// it and calls the base Stop/Pause/Run from its own. State changes come
// from the application's graph thread(s) and never wait for each other:
// the state mutex is only tried.
#include "channel/win32/com_object.h"
#include "filter/dshow/output_pin.h"
#include "filter/dshow/source_misc_flags.h"

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <atomic>
#include <mutex>
#include <string>

namespace DShow {

// IAMFilterMiscFlags is answered by a separate object (SourceMiscFlags).
class OutputFilter : public qz::ComObject<OutputFilter, qz::ComBases<IBaseFilter, IMediaFilter, IPersist>> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeout_ms, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** out) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** out) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

    virtual std::wstring filter_name() const { return L"Output Filter"; }

    FILTER_STATE state() const noexcept { return static_cast<FILTER_STATE>(state_.load()); }
    void set_state(FILTER_STATE s) noexcept { state_.exchange(static_cast<uint32_t>(s)); }
    // Only ever taken without waiting.
    std::mutex& state_mutex() noexcept { return stateMutex_; }
    OutputPin& pin() noexcept { return pin_; }

protected:
    OutputFilter();
    ~OutputFilter() override;
    HRESULT start(FILTER_STATE target);

private:
    std::atomic<uint32_t> state_{State_Stopped};
    std::mutex stateMutex_;
    IFilterGraph* graph_ = nullptr;  // not owned (the graph owns the filter)
    OutputPin pin_;
    Microsoft::WRL::ComPtr<SourceMiscFlags> misc_;
    Microsoft::WRL::ComPtr<IReferenceClock> clock_;
};

}  // namespace DShow
