#include "filter/server/virtual_cam_factory.h"

#include "filter/camera/rgb_virtual_cam_filter.h"

#include <wrl/client.h>

#include <new>

namespace qz {

STDMETHODIMP VirtualCamFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Microsoft::WRL::ComPtr<RgbVirtualCamFilter> filter;
    try {
        *filter.ReleaseAndGetAddressOf() = new RgbVirtualCamFilter(index_);  // adopts its first reference
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        // A worker thread or an event that could not be made.
        return E_FAIL;
    }
    // The caller gets its own reference here; with an unsupported riid the local pointer holds the
    // last one and the filter is destroyed on return.
    return filter->QueryInterface(riid, ppv);
}

STDMETHODIMP VirtualCamFactory::LockServer(BOOL lock) {
    if (lock)
        module_add_ref();
    else
        module_release();
    return S_OK;
}

}  // namespace qz
