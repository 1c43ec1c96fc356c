#pragma once
// Class factory of one camera class: builds an RgbVirtualCamFilter bound to
// its camera index.
#include <windows.h>
#include <unknwn.h>

#include "filter/dshow/module_state.h"

#include <atomic>
#include <cstdint>

namespace qz {

class VirtualCamFactory final : public IClassFactory {
public:
    explicit VirtualCamFactory(uint32_t camera_index) noexcept : index_(camera_index) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    ~VirtualCamFactory() = default;
    std::atomic<LONG> refs_{1};
    uint32_t index_;
    ModuleUnit unit_;
};

}  // namespace qz
