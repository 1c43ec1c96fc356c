/*
 * Turns the hex argument of the elevated run back into a request, reads it and makes the native
 * call, whose result becomes the return value. Each check that fails returns 87 before the native
 * library is reached.
 */
#include "controlhost/host/admin_run.h"

#include "controlhost/host/admin_request.h"
#include "controlhost/host/elevated_request.h"
#include "controlhost/json/json_document.h"

#include <algorithm>

namespace qz::control {

uint32_t run_admin_operation(std::u16string_view hexRequest, NativeApi& native) {
    if (hexRequest.size() > kMaxAdminArgumentUnits ||
        std::any_of(hexRequest.begin(), hexRequest.end(), [](char16_t c) { return c > 0x7F; }))
        return kErrorInvalidParameter;
    const auto bytes = hex_decode(hexRequest);
    if (!bytes) return kErrorInvalidParameter;
    const auto doc = parse_json(*bytes, BomRule::Refuse);
    if (!doc) return kErrorInvalidParameter;
    const auto operation = read_admin_operation(doc->value);
    // A string here is the refusal text; this run has nowhere to show it, so only the code goes
    // back.
    const auto* call = std::get_if<AdminOperation>(&operation);
    if (!call) return kErrorInvalidParameter;
    // Never a null name: an empty one is a string holding only the NUL.
    return native.admin(call->op, call->slot, call->flag, call->name.c_str());
}

}  // namespace qz::control
