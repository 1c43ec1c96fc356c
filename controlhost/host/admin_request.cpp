#include "controlhost/host/admin_request.h"

#include "controlhost/host/protocol_texts.h"
#include "controlhost/json/request_fields.h"
#include "controlhost/json/utf_text.h"
#include "native/channel/display_name.h"

namespace qz::control {

std::optional<std::string> request_admin_operation(HostState& state, HostServices&, const Json& request) {
    if (state.pending) return kAdminPendingText;
    const auto op = request_string(request, "op", kMaxOpUnits);
    if (!op) return kRequestFormatText;
    if (*op == "enable" || *op == "rename") {
        if (!request_integer(request, "slot", 0, kSlotCount - 1)) return kRequestFormatText;
        if (*op == "enable") {
            if (!request_bool(request, "enabled")) return kRequestFormatText;
        } else {
            const auto name = request_string(request, "name", kMaxDeviceNameUnits);
            if (!name) return kRequestFormatText;
            const std::u16string units = to_utf16(*name);
            if (units.empty() || qz::is_display_space(units.front()) || qz::is_display_space(units.back()))
                return kDeviceNameText;
        }
    }
    return kAdminUnavailableText;
}

void poll_admin_operation(HostState&, HostServices&) {
    // No elevated run is ever started by this build, so none is pending.
}

}  // namespace qz::control
