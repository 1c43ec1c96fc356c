#pragma once
// The filter's IAMFilterMiscFlags object: reports the filter as a source.
// Free-threaded (a constant answer).
#include "channel/win32/com_object.h"
#include "filter/dshow/module_state.h"

#include <windows.h>
#include <dshow.h>

namespace DShow {

// A COM object of its own; it does not keep the filter alive.
class SourceMiscFlags final : public qz::ComObject<SourceMiscFlags, IAMFilterMiscFlags, qz::ModuleUnit> {
public:
    SourceMiscFlags() = default;
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

private:
    ~SourceMiscFlags() override = default;
};

}  // namespace DShow
