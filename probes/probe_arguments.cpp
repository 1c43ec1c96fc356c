/*
 * Parses the two command lines by position and gives either a complete result or nullopt, so a
 * caller never sees half-read arguments. The idle probe's first argument goes through
 * parse_process_id.
 */
#include "probes/probe_arguments.h"

namespace qz {

std::optional<GateMode> parse_update_gate_arguments(const std::vector<std::wstring>& args) {
    if (args.empty() || args.size() > 2 || args[0] != kCheckUpdateAdmissionArg) return std::nullopt;
    if (args.size() == 1) return GateMode::Take;
    if (args[1] == kReservedArg) return GateMode::Reserved;
    return std::nullopt;
}

std::optional<uint32_t> parse_process_id(std::wstring_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + uint64_t(c - L'0');
        // Testing after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit sum cannot wrap. 4294967295 passes and 4294967296 is refused.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return uint32_t(value);
}

std::optional<IdleProbeArguments> parse_idle_probe_arguments(const std::vector<std::wstring>& args) {
    if (args.empty() || args.size() > 2) return std::nullopt;
    IdleProbeArguments parsed;
    if (args.size() == 2) {
        if (args[1] != kReservedArg) return std::nullopt;
        parsed.reserved = true;
    }
    const std::optional<uint32_t> pid = parse_process_id(args[0]);
    if (!pid) return std::nullopt;
    parsed.pid = *pid;
    return parsed;
}

}  // namespace qz
