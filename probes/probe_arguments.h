#pragma once
// Command lines of the two probes, compared exactly and case-sensitively
// (pure: both trees).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

inline constexpr wchar_t kCheckUpdateAdmissionArg[] = L"--check-update-admission";
inline constexpr wchar_t kReservedArg[] = L"--reserved";

enum class GateMode { Take, Reserved };

// args without the program name: "--check-update-admission" [--reserved].
std::optional<GateMode> parse_update_gate_arguments(const std::vector<std::wstring>& args);

// Only plain decimal digits whose value fits 32 bits.
std::optional<uint32_t> parse_process_id(std::wstring_view text);

struct IdleProbeArguments {
    uint32_t pid = 0;
    bool reserved = false;
};

// args without the program name: <pid> [--reserved].
std::optional<IdleProbeArguments> parse_idle_probe_arguments(const std::vector<std::wstring>& args);

}  // namespace qz
