/*
 * Checks the arguments of the shell's commands without carrying them out. Both rules accept calls
 * from the main window alone, and report a refusal as a value rather than an exception.
 */
#include "manager/core/shell_commands.h"

#include "controlhost/json/request_fields.h"
#include "manager/core/app_identity.h"
#include "manager/core/control_request.h"
#include "manager/core/control_texts.h"

namespace qz::manager {

std::variant<Json, std::string> prepare_control_request(const CommandCall& call, std::optional<uint64_t> owner,
                                                        uint32_t pid) {
    if (call.window != kMainWindowLabel) return std::string(kWindowNotAllowedText);
    const Json* request = control::find_member(call.args, "request");
    // The request is judged before the window handle, so a bad request gets its own text even when
    // `owner` is missing.
    if (auto refusal = control_request_refusal(request)) return *refusal;
    if (!owner) return std::string(kWindowUnavailableText);
    // The call is const, so the keys go into a copy, which replaces any "owner" or "ownerPid" from
    // the page.
    Json stamped = *request;
    stamp_owner(stamped, *owner, pid);
    return stamped;
}

TrayTexts default_tray_texts() { return {L"打开栖岚摄像头", L"退出…", kProductName}; }

std::optional<TrayTexts> tray_texts_for(const CommandCall& call) {
    if (call.window != kMainWindowLabel) return std::nullopt;
    const Json* language = control::find_member(call.args, "language");
    if (!language || !language->is_string()) return std::nullopt;
    const auto& value = language->get_ref<const std::string&>();
    // Compared exactly: "en" and "zh-CN" are accepted, while "en-US" or "zh" is refused.
    if (value == "en") return TrayTexts{L"Open QZ RIVU", L"Exit…", L"QZ RIVU"};
    if (value == "zh-CN") return default_tray_texts();
    return std::nullopt;
}

}  // namespace qz::manager
