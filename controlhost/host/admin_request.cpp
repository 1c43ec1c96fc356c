#include "controlhost/host/admin_request.h"

#include "controlhost/host/elevated_request.h"
#include "controlhost/json/request_fields.h"

namespace qz::control {

namespace {

// The refusal of a recorded operation, recorded as its outcome.
std::string refuse(HostState& state, uint32_t code, std::string text) {
    state.operationCode = code;
    state.operationError = text;
    return text;
}

}  // namespace

std::string admin_exit_text(uint32_t code) {
    switch (code) {
        case kErrorAccessDenied: return "没有修改权限，请允许管理员确认。";
        case kErrorDupName: return "名称已被其他实例使用。";
        case kErrorBusy: return "实例正在使用，请停止输入并关闭全部接收端后重试。";
        case kErrorCancelled: return "已取消管理员确认，未更改设置。";
        default: return "操作未完成（" + std::to_string(code) + "），请重试。";
    }
}

std::optional<std::string> request_admin_operation(HostState& state, HostServices& services, const Json& request) {
    if (state.pending) return kAdminPendingText;
    auto operation = read_admin_operation(request);
    if (auto* text = std::get_if<std::string>(&operation)) return std::move(*text);

    // Not null and a string: read_admin_operation has already accepted "op" as one of its three
    // names.
    const Json* op = find_member(request, "op");
    state.operation = op->get_ref<const Json::string_t&>();
    // Only a real slot is recorded ("sync" reads none, whatever it holds).
    const Json* slot = find_member(request, "slot");
    const auto slotValue = slot ? integer_in_range(*slot, 0, kSlotCount - 1) : std::nullopt;
    state.operationSlot = slotValue ? static_cast<int32_t>(*slotValue) : -1;
    state.operationCode = 0;
    state.operationError.clear();

    std::string bytes;
    try {
        // dump throws when a string in the request is not valid UTF-8.
        bytes = request.dump();
    } catch (const std::exception&) {
        return refuse(state, kErrorGenFailure, kAdminEncodeText);
    }
    // Hex doubles the size: 2048 bytes become 4096 digits, the most run_admin_operation takes, so
    // the two limits must change together.
    if (bytes.size() > kMaxElevatedRequestBytes) return refuse(state, kErrorInvalidParameter, kAdminTooLargeText);

    const uint64_t owner = non_negative_integer(find_member(request, "owner")).value_or(0);
    const uint64_t ownerPid = non_negative_integer(find_member(request, "ownerPid")).value_or(0);
    // Hex digits hold no blanks, quotes or backslashes, so the argument needs no quoting. An
    // ownerPid over 32 bits is passed as 0 rather than cut to some other process number.
    auto started = services.elevation.start(u"--admin " + hex_encode(bytes), owner,
                                            ownerPid <= UINT32_MAX ? static_cast<uint32_t>(ownerPid) : 0);
    using Result = ElevatedLauncher::Started::Result;
    switch (started.result) {
        case Result::Started:
            state.pending = true;
            state.adminProcess = std::move(started.process);
            return std::nullopt;
        case Result::NoProcessHandle: return refuse(state, kErrorGenFailure, kAdminNoProcessText);
        case Result::NoExecutable: return refuse(state, kErrorGenFailure, kAdminNoExecutableText);
        case Result::Failed: break;
    }
    // A failed start that reports error 0 would read as a success in the record, so 31 takes its
    // place.
    const uint32_t code = started.error ? started.error : kErrorGenFailure;
    return refuse(state, code, admin_exit_text(code));
}

void poll_admin_operation(HostState& state) {
    if (!state.pending || !state.adminProcess) return;
    const auto code = state.adminProcess->exit_code();
    if (!code) return;
    state.adminProcess.reset();
    state.pending = false;
    state.operationCode = *code;
    state.operationError = *code == 0 ? std::string() : admin_exit_text(*code);
}

}  // namespace qz::control
