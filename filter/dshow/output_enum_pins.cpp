/*
 * Enumerates the filter's single pin: at position 0 it is still to be given, from 1 on the list is
 * used up.
 */
#include "filter/dshow/output_enum_pins.h"

#include "filter/dshow/output_filter.h"

namespace DShow {

OutputEnumPins::OutputEnumPins(OutputFilter& filter, ULONG position) noexcept : filter_(filter), position_(position) {
    filter_.AddRef();
}

OutputEnumPins::~OutputEnumPins() { filter_.Release(); }

STDMETHODIMP OutputEnumPins::Next(ULONG n, IPin** pins, ULONG* fetched) {
    if (!pins) return E_POINTER;
    ULONG got = 0;
    // A request for 3 pins from the start gives 1 and S_FALSE; n = 0 gives S_OK and moves nothing.
    if (n > 0 && position_.load() == 0) {
        pins[0] = static_cast<IPin*>(&filter_.pin());
        pins[0]->AddRef();
        position_.store(1);
        got = 1;
    }
    if (fetched) *fetched = got;
    return got == n ? S_OK : S_FALSE;
}

STDMETHODIMP OutputEnumPins::Skip(ULONG n) {
    // Kept at most 2 so that a huge n cannot wrap back into range.
    uint64_t pos = uint64_t(position_.load()) + n;
    position_.store(ULONG(pos > 2 ? 2 : pos));
    // Landing exactly on 1, the end, still succeeds; only going beyond it is S_FALSE.
    return pos > 1 ? S_FALSE : S_OK;
}

STDMETHODIMP OutputEnumPins::Reset() {
    position_.store(0);
    return S_OK;
}

STDMETHODIMP OutputEnumPins::Clone(IEnumPins** out) {
    if (!out) return E_POINTER;
    *out = create(filter_, position_.load()).Detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace DShow
