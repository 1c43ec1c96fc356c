#pragma once
// DirectShow source filter with one output pin: filter state, reference
// clock, graph, pin enumeration and lookup. The camera filter derives from
// it and calls the base Stop/Pause/Run from its own.
#include <windows.h>
#include <dshow.h>

#include "filter/dshow/output_pin.h"
#include "filter/module_state.h"

#include <atomic>
#include <mutex>
#include <string>

namespace DShow {

// IAMFilterMiscFlags: reports the filter as a source. A COM object of its
// own; it does not keep the filter alive.
class SourceMiscFlags final : public IAMFilterMiscFlags {
public:
    SourceMiscFlags() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

private:
    virtual ~SourceMiscFlags() = default;
    std::atomic<LONG> refs_{1};
    qz::ModuleUnit unit_;
};

class OutputFilter : public IBaseFilter {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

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
    std::mutex& state_mutex() noexcept { return state_mutex_; }
    OutputPin& pin() noexcept { return pin_; }

protected:
    OutputFilter();
    virtual ~OutputFilter();
    // The derived constructor raises the count to 1 once it is complete.
    void set_initial_reference() noexcept { refs_.store(1); }
    HRESULT start(FILTER_STATE target);

private:
    std::atomic<LONG> refs_{0};
    std::atomic<uint32_t> state_{State_Stopped};
    std::mutex state_mutex_;
    IFilterGraph* graph_ = nullptr;  // not owned (the graph owns the filter)
    OutputPin pin_;
    qz::ComRef<SourceMiscFlags> misc_;
    qz::ComRef<IReferenceClock> clock_;
};

// IEnumPins over the filter's one pin; holds a reference on the filter.
class OutputEnumPins final : public IEnumPins {
public:
    OutputEnumPins(OutputFilter& filter, ULONG position) noexcept;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG n, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG n) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** out) override;

private:
    virtual ~OutputEnumPins();
    std::atomic<LONG> refs_{1};
    OutputFilter& filter_;
    std::atomic<ULONG> position_;
    qz::ModuleUnit unit_;
};

// IEnumMediaTypes over the pin's offered list; holds a reference on the
// filter through the pin.
class OutputEnumMediaTypes final : public IEnumMediaTypes {
public:
    OutputEnumMediaTypes(OutputPin& pin, ULONG position) noexcept;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG n, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG n) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** out) override;

private:
    virtual ~OutputEnumMediaTypes();
    std::atomic<LONG> refs_{1};
    OutputPin& pin_;
    std::atomic<ULONG> position_;
    qz::ModuleUnit unit_;
};

}  // namespace DShow
