/*
 * Walks the pin's type list by index and hands out a new copy of each entry. It asks the pin at
 * each step and keeps no list, so a format chosen midway changes what later calls return.
 */
#include "filter/dshow/output_enum_media_types.h"

#include "filter/dshow/output_pin.h"

namespace DShow {

OutputEnumMediaTypes::OutputEnumMediaTypes(OutputPin& pin, ULONG position) noexcept : pin_(pin), position_(position) {
    pin_.AddRef();
}

OutputEnumMediaTypes::~OutputEnumMediaTypes() { pin_.Release(); }

STDMETHODIMP OutputEnumMediaTypes::Next(ULONG n, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (!types) return E_POINTER;
    ULONG got = 0;
    ULONG pos = position_.load();
    bool failed = false;
    while (got < n) {
        AM_MEDIA_TYPE* copy = nullptr;
        // False means the end of the list; true with a null copy means memory ran out.
        if (!pin_.media_type_at(pos, copy)) break;
        if (!copy) {
            failed = true;
            break;
        }
        types[got++] = copy;
        ++pos;
    }
    position_.store(pos);
    if (fetched) *fetched = got;
    if (got == 0 && failed) return E_OUTOFMEMORY;
    return got == n ? S_OK : S_FALSE;
}

STDMETHODIMP OutputEnumMediaTypes::Skip(ULONG n) {
    uint64_t count = pin_.media_type_count();
    uint64_t pos = uint64_t(position_.load()) + n;
    // Stops one past the end: with 3 types, position 2 and n = 5 the sum 7 is stored as 4.
    position_.store(ULONG(pos > count + 1 ? count + 1 : pos));
    return pos > count ? S_FALSE : S_OK;
}

STDMETHODIMP OutputEnumMediaTypes::Reset() {
    position_.store(0);
    return S_OK;
}

STDMETHODIMP OutputEnumMediaTypes::Clone(IEnumMediaTypes** out) {
    if (!out) return E_POINTER;
    *out = create(pin_, position_.load()).Detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace DShow
