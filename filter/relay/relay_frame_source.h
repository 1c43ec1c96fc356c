#pragma once
// read_relay_frame: the delivery thread's read of the newest relay frame for
// the connected format and size. RelayFrameSource holds the delivery's two
// reader relays (current, and a candidate used while switching camera or
// group relay); only the delivery thread touches it.
//
// Use from the filter (one RelayFrameSource per filter object):
//   RelayReadContext ctx{running && admitted, pump.closed, pump.closeNs,
//                        index, width, height, [&] { return group_name(); }};
//   if (!read_relay_frame(source, ctx, subtype, buffer, frameBytes, &ts, &stale))
//       fill_standby_frame(...);
// Close both readers (source.close()) whenever the graph stops or the camera
// is disabled.
#include "filter/media/media_types.h"
#include "filter/relay/frame_relay.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qz {

struct RelayReadContext {
    bool live = false;            // graph running and admitted
    bool producerClosed = false;  // the pump's header snapshot says "closed"
    int64_t closeNs = 0;          // newest close time of the camera's headers
    uint32_t instanceIndex = 0;
    uint32_t width = 0;  // connected size
    uint32_t height = 0;
    // The camera's read-back group name, empty when it is in none.
    std::function<std::wstring()> groupName;
};

// Whether the camera's read-back owner takes part in the delivery's group:
// its member event (readback_group_member_name) exists. Tested when the
// group changes and then at most every kMemberRetestMs, not for every
// frame: the event's appearance or end reaches the delivery within that.
class GroupMembership {
public:
    static constexpr uint64_t kMemberRetestMs = 100;
    // `group` while the camera's owner is its member, else empty.
    std::wstring effective(const std::wstring& group, uint32_t instanceIndex, uint64_t nowMs);
    void reset() noexcept { group_.clear(); }

private:
    std::wstring group_;
    uint32_t index_ = 0;
    bool member_ = false;
    uint64_t testedMs_ = 0;
};

class RelayFrameSource {
public:
    // Both readers closed and the last frame forgotten.
    void close() noexcept {
        current.close();
        candidate.close();
        haveLast = false;
        lastFrame.clear();
        membership.reset();
    }
    // Frames taken with a (sequence, timestamp) different from the previous one.
    uint64_t new_frames() const noexcept { return newFrames; }

    FrameRelay current;
    FrameRelay candidate;
    uint64_t lastSequence = 0;
    int64_t lastTimestamp = 0;
    bool haveLast = false;
    uint64_t newFrames = 0;
    // A copy of the last frame read from `current`, delivered again when its
    // mutex is not taken in time (a process froze holding it): late video,
    // never a flash of the standby picture.
    std::vector<uint8_t> lastFrame;
    GroupMembership membership;
};

// ARGB32 and RGB32 read the RGB32 relay, NV12 and YUY2 their own
// (channel_format_of). byteCount is the sample size. True: destination
// holds the frame and timestamp/stale (each optional) are set; when the
// current relay's mutex timed out, that is the last frame again (stale).
// False: no frame (the caller shows the standby picture).
bool read_relay_frame(RelayFrameSource& source, const RelayReadContext& ctx, SubtypeCode subtype, void* destination,
                      uint64_t byteCount, int64_t* timestamp, bool* stale);

}  // namespace qz
