#pragma once
// The enumerator of the filter's pins. The position is atomic; calls may
// come from any thread.
#include "channel/win32/com_object.h"
#include "filter/dshow/module_state.h"

#include <windows.h>
#include <dshow.h>

#include <atomic>

namespace DShow {

class OutputFilter;

// Holds a reference on the filter.
class OutputEnumPins final : public qz::ComObject<OutputEnumPins, IEnumPins, qz::ModuleUnit> {
public:
    OutputEnumPins(OutputFilter& filter, ULONG position) noexcept;
    STDMETHODIMP Next(ULONG n, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG n) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** out) override;

private:
    ~OutputEnumPins() override;
    OutputFilter& filter_;
    std::atomic<ULONG> position_;
};

}  // namespace DShow
