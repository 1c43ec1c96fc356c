#pragma once
// The enumerator of the pin's media types (OutputPin::media_type_at). The
// position is atomic; calls may come from any thread.
#include "filter/dshow/module_state.h"

#include <windows.h>
#include <dshow.h>

#include <atomic>

namespace DShow {

class OutputPin;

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
