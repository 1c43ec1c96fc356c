#pragma once
// The control host's side of camera administration ("enable", "rename",
// "sync" and the automatic sync): the checks, the record of the operation,
// the start of the elevated run of this program ("--admin <hex>") and the
// look at it from the control loop. The outcome shows only in snapshots.
#include "controlhost/host/host_state.h"
#include "controlhost/json/json_document.h"

#include <optional>
#include <string>

namespace qz::control {

inline constexpr char kAdminPendingText[] = "请等待当前设备操作完成。";
inline constexpr char kAdminEncodeText[] = "请求编码失败。";
inline constexpr char kAdminTooLargeText[] = "管理请求过大或无效。";
inline constexpr char kAdminNoExecutableText[] = "无法定位管理器。";
inline constexpr char kAdminNoProcessText[] = "无法确认控制服务状态。";

// Windows error codes the operation record uses.
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorDupName = 52;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorCancelled = 1223;

// nullopt when the elevated run started (the caller replies "pending":
// true), else the refusal text. A refusal after the operation was recorded
// records itself too (a non-zero code and its text), so that a refused
// start never reads as a success in the snapshot.
std::optional<std::string> request_admin_operation(HostState& state, HostServices& services, const Json& request);

// One look at a running elevated run (the control loop's step 2).
void poll_admin_operation(HostState& state);

// The user text of an elevated run's exit code (or of a refused start).
std::string admin_exit_text(uint32_t code);

}  // namespace qz::control
