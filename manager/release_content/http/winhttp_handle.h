#pragma once
// The owner of a WinHTTP handle (session, connection or request), in the
// owner family of channel/win32/win_handle.h.
#include "channel/win32/win_handle.h"

#include <winhttp.h>

namespace qz {

struct InternetTraits {
    using type = HINTERNET;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { WinHttpCloseHandle(h); }
};
using UniqueInternet = UniqueAny<InternetTraits>;

}  // namespace qz
