#pragma once
// Names of the demand events through which receivers announce the format and
// size they are connected with (pure, also in the host build).
#include <cstdint>
#include <string>

namespace qz {

// group empty: "Local\QZLAB.QZVCAM.Demand.v1.<index>.<fmt>.<w>x<h>" (index
// 0-based); otherwise "<group>.Demand.<fmt>.<w>x<h>".
std::wstring demand_event_name(uint32_t index, uint32_t format, uint32_t width, uint32_t height,
                               const std::wstring& group);

}  // namespace qz
