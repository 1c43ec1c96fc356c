#pragma once
// ReadbackGroupReader: read_shared_readback_group, whether the camera
// belongs to a read-back group that the OBS plug-in announces, and which.
// Holds read-only views of the camera's RGB32 channel header and of its
// SharedReadbackBlock ("<RGB32 header name>.SharedReadback.v1"); both are
// hostile input, copied and checked on every read (shared_readback_block.h).
// Missing mappings are tried again at most every 250 ms. One object per
// thread: the pump has one, the delivery another.
#include "channel/channel_header_mapping.h"
#include "channel/win32/win_handle.h"

#include <cstdint>
#include <string>

namespace qz::readback {

inline constexpr uint32_t kGroupOpenRetryMs = 250;

struct ReadbackGroup {
    std::wstring name;  // empty: no valid group
    uint32_t targetMask = 0;
};

class ReadbackGroupReader {
public:
    ReadbackGroupReader();
    ReadbackGroup read(uint32_t index);
    // Both views unmapped; the next read opens them at once.
    void close() noexcept;

private:
    void unmap() noexcept;

    ChannelHeaderMapping header_;
    UniqueHandle blockMapping_;
    MappedView blockView_;
    uint32_t camera_ = 4;  // the camera the views belong to; 4: none
    uint64_t retryTick_ = 0;
    int64_t qpcFrequency_ = 0;
};

}  // namespace qz::readback
