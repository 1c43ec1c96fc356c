#pragma once
// The control host's side of camera administration ("enable", "rename",
// "sync" and the automatic sync): the checks that come before an elevated
// run is started. This build starts no elevated run yet: a request that
// passes the checks is refused with kAdminUnavailableText and records
// nothing.
#include "controlhost/host/host_state.h"
#include "controlhost/json/json_document.h"

#include <optional>
#include <string>

namespace qz::control {

inline constexpr char kAdminPendingText[] = "请等待当前设备操作完成。";
inline constexpr char kDeviceNameText[] = "设备参数无效。名称须为 1–64 个字符，不能含首尾空格。";
inline constexpr char kAdminUnavailableText[] = "不支持此管理命令。";
inline constexpr size_t kMaxDeviceNameUnits = 64;

// nullopt when the operation started (the caller replies "pending": true),
// else the refusal text.
std::optional<std::string> request_admin_operation(HostState& state, HostServices& services, const Json& request);

// One look at a running elevated run (the control loop's step 2).
void poll_admin_operation(HostState& state, HostServices& services);

}  // namespace qz::control
