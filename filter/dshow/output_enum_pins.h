#pragma once
// The enumerator of the filter's pins. The position is atomic; calls may
// come from any thread.
#include "filter/dshow/module_state.h"

#include <windows.h>
#include <dshow.h>

#include <atomic>

namespace DShow {

class OutputFilter;

// Holds a reference on the filter.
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

}  // namespace DShow
