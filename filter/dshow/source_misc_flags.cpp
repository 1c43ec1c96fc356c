/*
 * Implements lifetime and interface lookup of a small COM object whose single constant answer
 * marks the filter as a source.
 */
#include "filter/dshow/source_misc_flags.h"

namespace DShow {

STDMETHODIMP SourceMiscFlags::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAMFilterMiscFlags) {
        *ppv = static_cast<IAMFilterMiscFlags*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SourceMiscFlags::AddRef() { return ULONG(++refs_); }

STDMETHODIMP_(ULONG) SourceMiscFlags::Release() {
    // The new count is kept in n because refs_ no longer exists after the delete.
    LONG n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
}

STDMETHODIMP_(ULONG) SourceMiscFlags::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

}  // namespace DShow
