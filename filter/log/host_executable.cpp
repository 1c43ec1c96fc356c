#include "filter/log/host_executable.h"

#include "filter/log/log_location.h"
#include "channel/win32/module_path.h"

namespace qz {

const std::wstring& host_executable_name() {
    static const std::wstring name = [] {
        const std::wstring path = module_file_path(nullptr);
        return std::wstring(executable_file_name(std::wstring_view(path)));
    }();
    return name;
}

}  // namespace qz
