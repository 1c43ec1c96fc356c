#pragma once
// Where the filter log lives below the user's local application data folder,
// and the host executable's file name for its lines. Pure text handling,
// templated on the code unit (wchar_t in the filter, char16_t in host tests).
//
// Paths are built from the whole folder value: never cut to a fixed buffer.
#include <optional>
#include <string>
#include <string_view>

namespace qz {

template <class Ch>
struct FilterLogLocation {
    std::basic_string<Ch> vendorFolder;  // <base>\QZLAB
    std::basic_string<Ch> logFolder;     // <base>\QZLAB\ZER-OVodu-RAD
    std::basic_string<Ch> file;          // <base>\QZLAB\ZER-OVodu-RAD\filter.log
};

// None for an empty base (LOCALAPPDATA unset or empty): nothing is written.
template <class Ch>
std::optional<FilterLogLocation<Ch>> filter_log_location(std::basic_string_view<Ch> local_app_data) {
    if (local_app_data.empty()) return std::nullopt;
    auto join = [](const std::basic_string<Ch>& dir, const char* leaf) {
        std::basic_string<Ch> out = dir;
        out.push_back(Ch('\\'));
        for (const char* p = leaf; *p; ++p) out.push_back(Ch(*p));
        return out;
    };
    FilterLogLocation<Ch> loc;
    loc.vendorFolder = join(std::basic_string<Ch>(local_app_data), "QZLAB");
    loc.logFolder = join(loc.vendorFolder, "ZER-OVodu-RAD");
    loc.file = join(loc.logFolder, "filter.log");
    return loc;
}

template <class Ch>
inline constexpr Ch kPathSeparators[] = {Ch('\\'), Ch('/')};

// The part after the last '\' or '/', or the whole path when it has neither.
template <class Ch>
std::basic_string_view<Ch> executable_file_name(std::basic_string_view<Ch> module_path) {
    const size_t cut = module_path.find_last_of(std::basic_string_view<Ch>(kPathSeparators<Ch>, 2));
    return cut == std::basic_string_view<Ch>::npos ? module_path : module_path.substr(cut + 1);
}

}  // namespace qz
