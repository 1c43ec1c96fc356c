#pragma once
// Class factory of one camera class: builds an RgbVirtualCamFilter bound to
// its camera index.
#include "channel/win32/com_object.h"
#include "filter/dshow/module_state.h"

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

namespace qz {

class VirtualCamFactory final : public ComObject<VirtualCamFactory, IClassFactory, ModuleUnit> {
public:
    explicit VirtualCamFactory(uint32_t camera_index) noexcept : index_(camera_index) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    ~VirtualCamFactory() override = default;
    uint32_t index_;
};

}  // namespace qz
