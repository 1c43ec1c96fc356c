#pragma once
// The filter's IAMFilterMiscFlags object: reports the filter as a source.
// Free-threaded (a constant answer).
#include "filter/dshow/module_state.h"

#include <windows.h>
#include <dshow.h>

#include <atomic>

namespace DShow {

// A COM object of its own; it does not keep the filter alive.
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

}  // namespace DShow
