#include "controlhost/host/elevated_request.h"

#include "controlhost/host/protocol_texts.h"
#include "controlhost/json/request_fields.h"
#include "controlhost/json/utf_text.h"
#include "channel/settings/display_name.h"

namespace qz::control {

std::variant<AdminOperation, std::string> read_admin_operation(const Json& request) {
    const auto op = request_string(request, "op", kMaxOpUnits);
    if (!op) return std::string(kRequestFormatText);
    AdminOperation out;
    // The defaults already describe a sync, and the other members of the request are ignored.
    if (*op == "sync") return out;
    if (*op != "enable" && *op != "rename") return std::string(kRequestFormatText);
    const auto slot = request_integer(request, "slot", 0, kSlotCount - 1);
    if (!slot) return std::string(kRequestFormatText);
    out.slot = static_cast<uint32_t>(*slot);
    if (*op == "enable") {
        const auto enabled = request_bool(request, "enabled");
        if (!enabled) return std::string(kRequestFormatText);
        out.op = AdminOp::Enable;
        out.flag = *enabled ? 1 : 0;
        return out;
    }
    const auto name = request_string(request, "name", kMaxDeviceNameUnits);
    if (!name) return std::string(kRequestFormatText);
    out.op = AdminOp::Rename;
    out.name = to_utf16(*name);
    // The whole rule the native library applies (blanks at either end,
    // controls, bidirectional marks, broken pairs): a name it would refuse
    // gets the name text here rather than an error code after the prompt.
    if (!qz::validate_display_name(out.name)) return std::string(kDeviceNameText);
    return out;
}

std::u16string hex_encode(std::string_view bytes) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        // Without the cast a byte such as 0xE4 could be negative and its shift would index before
        // the table; here it gives "e4".
        const auto v = static_cast<unsigned char>(b);
        out.push_back(kDigits[v >> 4]);
        out.push_back(kDigits[v & 0xF]);
    }
    return out;
}

namespace {

int hex_value(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> hex_decode(std::u16string_view text) {
    // Empty text has an even length and decodes to an empty string, not to nullopt.
    if (text.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t k = 0; k < text.size(); k += 2) {
        const int hi = hex_value(text[k]), lo = hex_value(text[k + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "E4" this is 14 << 4 | 4, the byte 0xE4 again.
        out.push_back(static_cast<char>(hi << 4 | lo));
    }
    return out;
}

}  // namespace qz::control
