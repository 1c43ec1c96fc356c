#include "filter/relay/relay_frame_source.h"

#include "channel/liveness.h"
#include "channel/object_names.h"

#include <cstring>

namespace qz {
namespace {

bool relay_is(const FrameRelay& r, ChannelFormat format, uint32_t width, uint32_t height, uint64_t bytes) {
    return r.format() == format && r.width() == width && r.height() == height && r.frame_bytes() == bytes;
}

}  // namespace

std::wstring GroupMembership::effective(const std::wstring& group, uint32_t instanceIndex, uint64_t nowMs) {
    if (group.empty()) return {};
    if (group != group_ || instanceIndex != index_ || nowMs - testedMs_ >= kMemberRetestMs) {
        member_ = object_exists(readback_group_member_name(group, instanceIndex), ObjectKind::Event);
        group_ = group;
        index_ = instanceIndex;
        testedMs_ = nowMs;
    }
    return member_ ? group : std::wstring();
}

bool read_relay_frame(RelayFrameSource& source, const RelayReadContext& ctx, SubtypeCode subtype, void* destination,
                      uint64_t byteCount, int64_t* timestamp, bool* stale) {
    if (!ctx.live || ctx.producerClosed || !destination || byteCount == 0) return false;
    const ChannelFormat format = channel_format_of(subtype);
    auto derive_group = [&] {
        return source.membership.effective(ctx.groupName ? ctx.groupName() : std::wstring(), ctx.instanceIndex,
                                           GetTickCount64());
    };
    const std::wstring group = derive_group();
    const uint32_t index = group.empty() ? ctx.instanceIndex : 0;

    FrameRelay& current = source.current;
    int64_t ts = 0;
    uint64_t seq = 0;
    bool isStale = false;
    bool ok = false;
    if (!current.name().empty() && relay_is(current, format, ctx.width, ctx.height, byteCount) &&
        current.group_name() == group && current.instance_index() == index) {
        ok = current.read_latest(destination, byteCount, &ts, &seq, 8, true, ctx.closeNs, &isStale);
        if (!ok && current.lock_timed_out() && source.haveLast && source.lastFrame.size() == byteCount &&
            (ctx.closeNs == 0 || source.lastTimestamp > ctx.closeNs)) {
            std::memcpy(destination, source.lastFrame.data(), byteCount);
            if (timestamp) *timestamp = source.lastTimestamp;
            if (stale) *stale = true;
            return true;
        }
    } else {
        FrameRelay& cand = source.candidate;
        if (cand.configure(ctx.instanceIndex, format, ctx.width, ctx.height, byteCount, group) &&
            cand.read_latest(destination, byteCount, &ts, &seq, 8, false, ctx.closeNs, &isStale)) {
            current.swap(cand);
            cand.close();
            ok = true;
        } else if (!current.name().empty() && relay_is(current, format, ctx.width, ctx.height, byteCount) &&
                   current.read_latest(destination, byteCount, &ts, &seq, 0, true, ctx.closeNs, &isStale)) {
            isStale = true;
            ok = true;
        }
    }
    if (!ok) return false;
    if (derive_group() != group) isStale = true;
    if (!source.haveLast || seq != source.lastSequence || ts != source.lastTimestamp ||
        source.lastFrame.size() != byteCount) {
        ++source.newFrames;
        source.lastFrame.assign(static_cast<const uint8_t*>(destination),
                                static_cast<const uint8_t*>(destination) + byteCount);
    }
    source.haveLast = true;
    source.lastSequence = seq;
    source.lastTimestamp = ts;
    if (timestamp) *timestamp = ts;
    if (stale) *stale = isStale;
    return true;
}

}  // namespace qz
