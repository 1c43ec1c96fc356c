#pragma once
// How far an attempt of the Media Foundation camera client got and what
// came of it, kept for diagnostics and logged as numbers; and how long the
// client waits before its next attempt. Pure: both trees.
#include <cstdint>

namespace qz_rivu::native_mf {

enum class NativeMfStage : uint32_t {
    None = 0,
    PipeNotOpened = 1,
    PipeOpened = 2,  // server process not yet verified (or its id unavailable)
    AdapterIdentified = 3,
    WritingHello = 4,
    ReadingReply = 5,
    ReplyRefused = 6,
    OpeningDevice1 = 7,
    OpeningControlBlock = 8,
    CheckingControlBlock = 9,
    OpeningTextures = 10,
    Running = 11,
    RegistrationRefused = 12,
    // verify_camera_server
    ServerProcessUnopenable = 201,  // for a reason other than access denied
    ServerImageUnavailable = 202,   // its image name or the system folder
    ServerImageNotSvchost = 203,
    ServiceManagerUnavailable = 204,
    NoFrameServerInProcess = 205,
    PipeOwnerNotService = 206,  // neither LocalService nor LocalSystem
};

// The results an attempt ends with besides a failing call's own HRESULT.
namespace result {
inline constexpr int32_t kNotVerified = static_cast<int32_t>(0x80070005);     // also: reply refused, control block
inline constexpr int32_t kInvalid = static_cast<int32_t>(0x80070057);         // texture mismatch, devices differ
inline constexpr int32_t kRefused = static_cast<int32_t>(0x800700AA);         // registration as receiver refused
inline constexpr int32_t kAborted = static_cast<int32_t>(0x800703E3);         // a transfer aborted by stop
inline constexpr int32_t kTimedOut = static_cast<int32_t>(0x800705B4);        // a transfer's limit reached
inline constexpr int32_t kBrokenTransfer = static_cast<int32_t>(0x8007006D);  // 0 bytes, or more than asked
inline constexpr int32_t kThrew = static_cast<int32_t>(0x8007000E);           // the session thread threw
}  // namespace result

inline constexpr uint32_t kServerFailureStageBase = 600;  // + the server's detail, below 100

constexpr uint32_t stage_number(NativeMfStage stage) noexcept { return static_cast<uint32_t>(stage); }

// The server refused with `detail`: 600 + detail when it is below 100,
// else the plain refusal.
constexpr NativeMfStage server_failure_stage(uint32_t detail) noexcept {
    return detail < 100 ? static_cast<NativeMfStage>(kServerFailureStageBase + detail) : NativeMfStage::ReplyRefused;
}

inline constexpr uint32_t kRetryMs = 200;
inline constexpr uint32_t kLongestRetryMs = 6400;

// The wait before the next attempt. An attempt that found no pipe, or a
// session that ran, is retried after 200 ms: the server is cheap to look
// for and may come back. An attempt the server's side refused (not
// verified, registration refused, a bad handshake) is repeated, with the
// machine-wide admission gate, a process walk and service queries, only
// after a wait that doubles with every refusal in a row up to 6.4 s.
constexpr uint32_t retry_delay_ms(uint32_t refusals_in_row) noexcept {
    uint32_t delay = kRetryMs;
    for (uint32_t i = 0; i < refusals_in_row && delay < kLongestRetryMs; ++i) delay *= 2;
    return delay < kLongestRetryMs ? delay : kLongestRetryMs;
}

}  // namespace qz_rivu::native_mf
