/*
 * Decides whether a request from the page may go to the control host, and serialises and stamps
 * it. The refusal check is to run on the page's own object, before `stamp_owner` adds its two
 * keys, so the size limit covers only what the page sent.
 */
#include "manager/core/control_request.h"

#include "controlhost/json/request_fields.h"
#include "manager/core/control_texts.h"

#include <array>
#include <string_view>

namespace qz::manager {
namespace {

// `slot` is true for an op that must name a slot.
struct OpRule {
    std::string_view op;
    bool slot;
};

constexpr std::array<OpRule, 12> kOps{{
    {"snapshot", false},
    {"shutdown", false},
    {"logs", false},
    {"pick", false},
    {"enable", true},
    {"rename", true},
    {"sync", false},
    {"stop", true},
    {"orientation", true},
    {"saveConfig", true},
    {"transform", true},
    {"start", true},
}};

}  // namespace

std::optional<std::string> serialize_request(const Json& request) {
    try {
        // The strict handler throws on invalid UTF-8, which the catch turns into nullopt;
        // `control_request_refusal` reports that as an invalid request.
        return request.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> control_request_refusal(const Json* request) {
    if (!request || !request->is_object()) return kRequestTooLargeText;
    const auto line = serialize_request(*request);
    if (!line) return kRequestInvalidText;
    // 60000 bytes pass and 60001 are refused; the line feed added on sending is not counted.
    if (line->size() > kMaxControlRequestBytes) return kRequestTooLargeText;

    const Json* op = control::find_member(*request, "op");
    if (!op || !op->is_string()) return kMissingOpText;
    const auto& name = op->get_ref<const std::string&>();
    for (const OpRule& rule : kOps) {
        if (rule.op != name) continue;
        // Ops without the slot rule skip this check, so a stray "slot" on "snapshot" does not
        // refuse it.
        if (rule.slot && !control::request_integer(*request, "slot", 0, 3)) return kBadSlotText;
        return std::nullopt;
    }
    return kUnsupportedOpText;
}

void stamp_owner(Json& request, uint64_t owner, uint32_t pid) {
    request["owner"] = owner;
    request["ownerPid"] = pid;
}

}  // namespace qz::manager
