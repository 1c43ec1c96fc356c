/*
 * Builds demand event names from their parts: format 2 at 1280 by 720 gives the tail 2.1280x720.
 */
#include "filter/demand_names.h"

namespace qz {

std::wstring demand_event_name(uint32_t index, uint32_t format, uint32_t width, uint32_t height,
                               const std::wstring& group) {
    std::wstring tail = std::to_wstring(format) + L"." + std::to_wstring(width) + L"x" + std::to_wstring(height);
    // The index is dropped, so all members of a group share one name.
    if (!group.empty()) return group + L".Demand." + tail;
    return L"Local\\QZLAB.QZVCAM.Demand.v1." + std::to_wstring(index) + L"." + tail;
}

}  // namespace qz
