#pragma once
// The enumerator of the pin's media types (OutputPin::media_type_at). The
// position is atomic; calls may come from any thread.
#include "channel/win32/com_object.h"
#include "filter/dshow/module_state.h"

#include <windows.h>
#include <dshow.h>

#include <atomic>

namespace DShow {

class OutputPin;

// IEnumMediaTypes over the pin's offered list; holds a reference on the
// filter through the pin.
class OutputEnumMediaTypes final : public qz::ComObject<OutputEnumMediaTypes, IEnumMediaTypes, qz::ModuleUnit> {
public:
    OutputEnumMediaTypes(OutputPin& pin, ULONG position) noexcept;
    STDMETHODIMP Next(ULONG n, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG n) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** out) override;

private:
    ~OutputEnumMediaTypes() override;
    OutputPin& pin_;
    std::atomic<ULONG> position_;
};

}  // namespace DShow
