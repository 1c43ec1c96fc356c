#include "obs-plugin/native_mf/native_mf_message.h"

#include <cstdio>
#include <cstring>

namespace qz_rivu::native_mf {
namespace {

constexpr uint32_t kMaxPixels = 8294400;  // 3840 x 2160

bool rate_valid(uint32_t numerator, uint32_t denominator) noexcept {
    return numerator != 0 && denominator != 0 && denominator <= numerator &&
           uint64_t{numerator} <= uint64_t{240} * denominator;
}

std::wstring hex(const SessionGuid& g) {
    char text[33];
    std::snprintf(text, sizeof text, "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return std::wstring(text, text + 32);
}

bool name_is(const uint16_t (&field)[kNameUnits], const std::wstring& expected) {
    const std::optional<std::wstring> name = message_name(field);
    return name && *name == expected;
}

}  // namespace

bool spec_valid(const MediaFoundationSpec& s) noexcept {
    return s.width >= 16 && s.width <= 8192 && s.height >= 16 && s.height <= 8192 &&
           rate_valid(s.fpsNumerator, s.fpsDenominator);
}

bool media_foundation_wanted(bool rgb32, uint32_t target_mask, const MediaFoundationSpec& s) noexcept {
    return rgb32 && (target_mask & 1u) && s.width >= 16 && s.height >= 16 &&
           uint64_t{s.width} * s.height <= kMaxPixels && s.fpsDenominator != 0 &&
           uint64_t{s.fpsNumerator} <= uint64_t{60} * s.fpsDenominator;
}

std::wstring session_base_name(const SessionGuid& guid) {
    return L"Global\\QZLAB.QZVCAM.NativeMF.Input.1." + hex(guid);
}

std::wstring control_block_name(const SessionGuid& guid) { return session_base_name(guid) + L".Control"; }

std::wstring ring_texture_name(const SessionGuid& guid, uint32_t k) {
    return session_base_name(guid) + L".Texture." + std::to_wstring(k);
}

std::wstring stop_event_name(const SessionGuid& guid, uint32_t pid, uint64_t creation_time) {
    return session_base_name(guid) + L".Stop." + std::to_wstring(pid) + L"." + std::to_wstring(creation_time);
}

std::optional<std::wstring> message_name(const uint16_t (&field)[kNameUnits]) {
    for (size_t n = 0; n < kNameUnits; ++n) {
        if (field[n] == 0) return std::wstring(field, field + n);
    }
    return std::nullopt;
}

bool set_message_name(uint16_t (&field)[kNameUnits], const std::wstring& name) noexcept {
    std::memset(field, 0, sizeof field);
    if (name.size() >= kNameUnits) return false;
    for (size_t n = 0; n < name.size(); ++n) field[n] = static_cast<uint16_t>(name[n]);
    return true;
}

NativeMfMessage make_hello(const MediaFoundationSpec& spec, uint32_t pid, uint64_t creation_time,
                           const SessionGuid& guid, uint32_t luid_low, int32_t luid_high) noexcept {
    NativeMfMessage m;
    std::memset(&m, 0, sizeof m);
    std::memcpy(m.magic, kMagic, sizeof kMagic);
    m.version = kMessageVersion;
    m.size = kMessageBytes;
    m.kind = static_cast<uint32_t>(MessageKind::Hello);
    m.inputNumber = kInputNumber;
    m.processId = pid;
    m.processCreationTime = creation_time;
    m.sessionGuid = guid;
    m.width = spec.width;
    m.height = spec.height;
    m.fpsNumerator = spec.fpsNumerator;
    m.fpsDenominator = spec.fpsDenominator;
    m.adapterLuidLow = luid_low;
    m.adapterLuidHigh = luid_high;
    return m;
}

NativeMfMessage make_goodbye(const NativeMfMessage& reply) noexcept {
    NativeMfMessage m = reply;
    m.kind = static_cast<uint32_t>(MessageKind::Goodbye);
    return m;
}

bool check_reply(const NativeMfMessage& r) {
    if (std::memcmp(r.magic, kMagic, sizeof kMagic) != 0 || r.version != kMessageVersion || r.size != kMessageBytes ||
        r.kind != static_cast<uint32_t>(MessageKind::Reply) || r.inputNumber != kInputNumber || r.status < 0 ||
        r.sessionToken == 0 || !spec_valid({r.width, r.height, r.fpsNumerator, r.fpsDenominator}))
        return false;
    if (!name_is(r.controlName, control_block_name(r.sessionGuid))) return false;
    for (uint32_t k = 0; k < kRingSlots; ++k) {
        if (!name_is(r.textureNames[k], ring_texture_name(r.sessionGuid, k))) return false;
    }
    return true;
}

std::optional<Refusal> refuse_reply(const NativeMfMessage& reply, const NativeMfMessage& hello, uint32_t server_pid) {
    if (check_reply(reply) && reply.processId == server_pid && reply.adapterLuidLow == hello.adapterLuidLow &&
        reply.adapterLuidHigh == hello.adapterLuidHigh && reply.width == hello.width && reply.height == hello.height)
        return std::nullopt;
    if (reply.status < 0) return Refusal{server_failure_stage(reply.detail), reply.status};
    return Refusal{NativeMfStage::ReplyRefused, result::kNotVerified};
}

}  // namespace qz_rivu::native_mf
