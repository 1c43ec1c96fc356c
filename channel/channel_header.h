#pragma once
// The 320-byte frame channel header of one camera and format, shared by a
// producer and its receivers through the named mapping of
// channel_header_name(). Pure layout: compiled in both trees.
//
// Fields marked "atomic" are only touched through header_load /
// header_store / header_add below (interlocked exchange and add on the
// shared view); the others are plain stores that a producer orders before
// its state change with a full fence (header_fence). A view mapped from
// another process is never read in place: copy it out with
// copy_channel_header and validate the copy (channel_header_reader.h).
#include "channel/channel_codes.h"
#include "channel/shared_field.h"

#include <cstddef>
#include <cstdint>

namespace qz {

inline constexpr uint32_t kChannelMagic = 0x33435651u;  // bytes "QVC3"
inline constexpr uint32_t kChannelVersion = 3;
inline constexpr uint32_t kChannelHeaderSize = 320;

struct ChannelHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    uint32_t formatKind;       // ChannelFormat
    int32_t state;             // atomic, ChannelState; receivers never write it
    uint32_t instanceIndex;    // camera index 0..3
    uint32_t producerKind;     // ProducerKind
    uint32_t activeTransport;  // ChannelFormat the producer publishes to this camera now
    uint32_t producerPid;      // 0 after close
    uint32_t reserved36;
    int64_t epochQpc;      // atomic, counter when the producer (re)created the header
    int64_t heartbeatQpc;  // atomic, counter of the last publish attempt (and of close)
    uint32_t width;
    uint32_t height;
    uint32_t sharedHandle;  // low 32 bits of the shared texture handle; 0 = no texture
    uint32_t adapterLuidLow;
    int32_t adapterLuidHigh;
    uint32_t fpsNumerator;
    uint32_t fpsDenominator;
    uint32_t colorPrimaries;    // 1 BT.709
    uint32_t colorTransfer;     // ColorTransfer
    uint32_t colorMatrix;       // ColorMatrix
    uint32_t colorRange;        // ColorRange
    uint32_t chromaSiting;      // ChromaSiting
    uint32_t bitsPerComponent;  // 8
    uint32_t alphaMode;         // AlphaMode
    uint8_t reserved112[8];
    int64_t generation;        // atomic, +1 per new shared texture
    int64_t serial;            // atomic, frames published into the current texture
    int64_t frameTimestampNs;  // atomic
    int64_t mutexMisses;       // atomic, publish attempts that found the texture busy
    // Written by the receiver that reads the texture.
    int64_t consumerFrames;            // atomic
    int64_t consumerHeartbeatQpc;      // atomic
    int64_t consumerFrameTimestampNs;  // atomic
    int64_t consumerLatencyNs;         // atomic
    int32_t consumers;                 // atomic, 1 while a receiver is attached
    uint32_t requestedWidth;
    uint32_t requestedHeight;
    uint32_t requestedFpsNumerator;
    uint32_t requestedFpsDenominator;
    char producerName[32];  // NUL-terminated
    uint8_t reserved236[84];
};

static_assert(sizeof(ChannelHeader) == kChannelHeaderSize);
static_assert(alignof(ChannelHeader) == 8);
static_assert(offsetof(ChannelHeader, magic) == 0);
static_assert(offsetof(ChannelHeader, version) == 4);
static_assert(offsetof(ChannelHeader, size) == 8);
static_assert(offsetof(ChannelHeader, formatKind) == 12);
static_assert(offsetof(ChannelHeader, state) == 16);
static_assert(offsetof(ChannelHeader, instanceIndex) == 20);
static_assert(offsetof(ChannelHeader, producerKind) == 24);
static_assert(offsetof(ChannelHeader, activeTransport) == 28);
static_assert(offsetof(ChannelHeader, producerPid) == 32);
static_assert(offsetof(ChannelHeader, reserved36) == 36);
static_assert(offsetof(ChannelHeader, epochQpc) == 40);
static_assert(offsetof(ChannelHeader, heartbeatQpc) == 48);
static_assert(offsetof(ChannelHeader, width) == 56);
static_assert(offsetof(ChannelHeader, height) == 60);
static_assert(offsetof(ChannelHeader, sharedHandle) == 64);
static_assert(offsetof(ChannelHeader, adapterLuidLow) == 68);
static_assert(offsetof(ChannelHeader, adapterLuidHigh) == 72);
static_assert(offsetof(ChannelHeader, fpsNumerator) == 76);
static_assert(offsetof(ChannelHeader, fpsDenominator) == 80);
static_assert(offsetof(ChannelHeader, colorPrimaries) == 84);
static_assert(offsetof(ChannelHeader, colorTransfer) == 88);
static_assert(offsetof(ChannelHeader, colorMatrix) == 92);
static_assert(offsetof(ChannelHeader, colorRange) == 96);
static_assert(offsetof(ChannelHeader, chromaSiting) == 100);
static_assert(offsetof(ChannelHeader, bitsPerComponent) == 104);
static_assert(offsetof(ChannelHeader, alphaMode) == 108);
static_assert(offsetof(ChannelHeader, reserved112) == 112);
static_assert(offsetof(ChannelHeader, generation) == 120);
static_assert(offsetof(ChannelHeader, serial) == 128);
static_assert(offsetof(ChannelHeader, frameTimestampNs) == 136);
static_assert(offsetof(ChannelHeader, mutexMisses) == 144);
static_assert(offsetof(ChannelHeader, consumerFrames) == 152);
static_assert(offsetof(ChannelHeader, consumerHeartbeatQpc) == 160);
static_assert(offsetof(ChannelHeader, consumerFrameTimestampNs) == 168);
static_assert(offsetof(ChannelHeader, consumerLatencyNs) == 176);
static_assert(offsetof(ChannelHeader, consumers) == 184);
static_assert(offsetof(ChannelHeader, requestedWidth) == 188);
static_assert(offsetof(ChannelHeader, requestedHeight) == 192);
static_assert(offsetof(ChannelHeader, requestedFpsNumerator) == 196);
static_assert(offsetof(ChannelHeader, requestedFpsDenominator) == 200);
static_assert(offsetof(ChannelHeader, producerName) == 204);
static_assert(offsetof(ChannelHeader, reserved236) == 236);

// Interlocked access to the atomic fields of a shared view (shared_field.h).
template <class T>
inline T header_load(const T& field) noexcept {
    return shared_load(field, std::memory_order_seq_cst);
}
template <class T>
inline T header_store(T& field, T value) noexcept {  // interlocked exchange
    return shared_exchange(field, value);
}
template <class T>
inline T header_add(T& field, T delta) noexcept {  // interlocked add, returns the new value
    return shared_add(field, delta);
}
inline void header_fence() noexcept { shared_fence(); }

inline ChannelState header_state(const ChannelHeader& h) noexcept {
    return static_cast<ChannelState>(header_load(h.state));
}

// Counter ticks to nanoseconds, exact in 64 bits for any frequency.
inline int64_t qpc_to_ns(int64_t count, int64_t frequency) noexcept {
    if (frequency <= 0) return 0;
    return (count / frequency) * 1000000000 + (count % frequency) * 1000000000 / frequency;
}

}  // namespace qz
