#include "filter/readback/mf_copy_image.h"

#include "channel/win32/win_handle.h"

#include <mutex>

namespace qz::readback {

MFCopyImageFn mf_copy_image() noexcept {
    static std::once_flag once;
    static MFCopyImageFn fn = nullptr;
    std::call_once(once, [] {
        UniqueModule lib(LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!lib) return;
        fn = reinterpret_cast<MFCopyImageFn>(reinterpret_cast<void*>(GetProcAddress(lib.get(), "MFCopyImage")));
        if (fn) static_cast<void>(lib.release());  // kept loaded for the process
    });
    return fn;
}

}  // namespace qz::readback
