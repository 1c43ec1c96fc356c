#pragma once
// What the plug-in and the Media Foundation camera server exchange over the
// camera pipe "\\.\pipe\QZLAB.QZVCAM.NativeMF.Input.1.v2": one 1368-byte
// NativeMfMessage each way (the hello and the reply, on stop the goodbye),
// the names of the server's objects for one session, and the rules the
// plug-in checks a reply by. The reply comes from another process: it is
// checked whole before any of it is used. Pure: both trees (names are
// handed to Win32 only in the Windows build).
#include "obs-plugin/native_mf/native_mf_stage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qz_rivu::native_mf {

// The output a session publishes: valid when width and height lie in
// 16..8192, both rate parts are non-zero and the rate is at most 240 fps.
struct MediaFoundationSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fpsNumerator = 0;
    uint32_t fpsDenominator = 0;
    bool operator==(const MediaFoundationSpec&) const = default;
};
bool spec_valid(const MediaFoundationSpec& spec) noexcept;

// Whether an output session offers its frames to the Media Foundation
// camera: RGB32 (`rgb32`) including camera index 0, at least 16x16 and at
// most 8294400 pixels (3840x2160), at most 60 frames per second.
bool media_foundation_wanted(bool rgb32, uint32_t target_mask, const MediaFoundationSpec& spec) noexcept;

// A GUID's fields in Windows' layout (trivial: it is part of the wire
// message).
struct SessionGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// The camera pipe the server serves.
inline constexpr wchar_t kCameraPipeName[] = L"\\\\.\\pipe\\QZLAB.QZVCAM.NativeMF.Input.1.v2";

enum class MessageKind : uint32_t { Hello = 1, Reply = 2, Goodbye = 3 };

inline constexpr char kMagic[4] = {'Q', 'M', 'F', '1'};  // of messages and the control block
inline constexpr uint32_t kMessageVersion = 2;
inline constexpr uint32_t kMessageBytes = 1368;
inline constexpr uint32_t kInputNumber = 1;
inline constexpr size_t kNameUnits = 160;  // UTF-16 units of each name field
inline constexpr uint32_t kRingSlots = 3;

struct NativeMfMessage {
    char magic[4];  // "QMF1"
    uint32_t version;
    uint32_t size;
    uint32_t kind;  // MessageKind
    uint32_t inputNumber;
    uint32_t processId;
    uint64_t processCreationTime;  // FILETIME as one number
    uint64_t sessionToken;
    SessionGuid sessionGuid;
    uint32_t width;
    uint32_t height;
    uint32_t fpsNumerator;
    uint32_t fpsDenominator;
    uint32_t adapterLuidLow;
    int32_t adapterLuidHigh;
    int32_t status;   // HRESULT
    uint32_t detail;  // the server's reason when status is negative
    uint16_t controlName[kNameUnits];
    uint16_t textureNames[kRingSlots][kNameUnits];
};
static_assert(sizeof(NativeMfMessage) == kMessageBytes);
static_assert(offsetof(NativeMfMessage, processCreationTime) == 24);
static_assert(offsetof(NativeMfMessage, sessionGuid) == 40);
static_assert(offsetof(NativeMfMessage, width) == 56);
static_assert(offsetof(NativeMfMessage, adapterLuidLow) == 72);
static_assert(offsetof(NativeMfMessage, status) == 80);
static_assert(offsetof(NativeMfMessage, controlName) == 88);
static_assert(offsetof(NativeMfMessage, textureNames) == 408);

// "Global\QZLAB.QZVCAM.NativeMF.Input.1." and the GUID as 32 lower-case
// hexadecimal digits (Data1, Data2, Data3, then Data4's bytes).
std::wstring session_base_name(const SessionGuid& guid);
std::wstring control_block_name(const SessionGuid& guid);             // <base>.Control
std::wstring ring_texture_name(const SessionGuid& guid, uint32_t k);  // <base>.Texture.<k>
// The plug-in's named stop event: <base>.Stop.<pid>.<creation time>.
std::wstring stop_event_name(const SessionGuid& guid, uint32_t pid, uint64_t creation_time);

// The name in a message's name field: nullopt without a NUL within it.
std::optional<std::wstring> message_name(const uint16_t (&field)[kNameUnits]);
// Writes `name` with its NUL; false (field left zero) when it does not fit.
bool set_message_name(uint16_t (&field)[kNameUnits], const std::wstring& name) noexcept;

// The hello of a session: its size and rate, this process and the LUID of the
// adapter of its frames; token, status, detail and names zero.
NativeMfMessage make_hello(const MediaFoundationSpec& spec, uint32_t pid, uint64_t creation_time,
                           const SessionGuid& guid, uint32_t luid_low, int32_t luid_high) noexcept;
// The goodbye: the reply as the server sent it, with kind Goodbye, so that
// the server finds the session it names (its token, GUID and objects).
NativeMfMessage make_goodbye(const NativeMfMessage& reply) noexcept;

// check_reply: magic, version, size, kind Reply, input 1, status not
// negative, a token, a valid size and rate and the names of the reply's own GUID.
bool check_reply(const NativeMfMessage& reply);

// Why a reply is refused for this hello and this server, or nullopt when
// it is accepted (check_reply, then the server's pid, the hello's LUID and
// its size): the stage (600 + detail, or 6) and the result.
struct Refusal {
    NativeMfStage stage;
    int32_t result;
};
std::optional<Refusal> refuse_reply(const NativeMfMessage& reply, const NativeMfMessage& hello, uint32_t server_pid);

}  // namespace qz_rivu::native_mf
