#pragma once
// The elevated administration request: which operation a request names
// and its fields, read in one order by the control host (before it starts
// the elevated run) and by the elevated run itself; and the hexadecimal
// text that carries the request on the elevated run's command line.
#include "controlhost/json/json_document.h"
#include "controlhost/platform/native_api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qz::control {

inline constexpr char kDeviceNameText[] = "设备参数无效。名称须为 1–64 个字符，不能含首尾空格。";
inline constexpr size_t kMaxDeviceNameUnits = 64;
inline constexpr size_t kMaxElevatedRequestBytes = 2048;

// The arguments of one qz_admin call.
struct AdminOperation {
    AdminOp op = AdminOp::Sync;
    uint32_t slot = 0;
    int32_t flag = 0;
    std::u16string name;  // empty unless renaming
};

// "enable": "slot" 0..3, "enabled"; "rename": "slot", "name" (at most 64
// units, and a name the display-name rule accepts); "sync": nothing. The
// failure is the reply text: "请求格式无效。" for a missing or bad field or an
// op outside the three, kDeviceNameText for a name the rule refuses.
std::variant<AdminOperation, std::string> read_admin_operation(const Json& request);

// Two lower-case hexadecimal digits per byte.
std::u16string hex_encode(std::string_view bytes);

// The bytes of an even number of hexadecimal digits (either case);
// nullopt for anything else.
std::optional<std::string> hex_decode(std::u16string_view text);

}  // namespace qz::control
