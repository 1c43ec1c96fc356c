#include "filter/log/host_executable.h"

#include "filter/log/log_location.h"

#include <windows.h>

namespace qz {

const std::wstring& host_executable_name() {
    static const std::wstring name = [] {
        constexpr DWORD kModulePathUnits = 32768;
        std::wstring path(kModulePathUnits, L'\0');
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), kModulePathUnits);
        path.resize(n < kModulePathUnits ? n : 0);
        return std::wstring(executable_file_name(std::wstring_view(path)));
    }();
    return name;
}

}  // namespace qz
