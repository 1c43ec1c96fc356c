#pragma once
// The shipped video placer's decisions that need no video device: who
// turns a frame, and the cache of the video processor's input views. Pure:
// both trees.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace qz {

// Who turns a frame by its total rotation: nobody when it is upright; the
// video processor when it has the rotation capability; otherwise the CPU
// (a processor without it would draw the frame unturned, squeezed into the
// turned frame's place).
enum class FrameTurn { None, Processor, Cpu };

constexpr FrameTurn frame_turn(int32_t rotation, bool processor_rotates) noexcept {
    if (rotation == 0) return FrameTurn::None;
    return processor_rotates ? FrameTurn::Processor : FrameTurn::Cpu;
}

// The processor's input views, one per texture and array slice: a decoder
// draws its frames from a fixed pool of surfaces and a software frame
// always goes through the same upload texture, so each view is made once.
// A held view keeps its texture alive, so a texture's address names it for
// as long as it is in the cache. More than kCapacity places (a decoder
// whose pool keeps changing) start the cache afresh.
template <class View>
class InputViewCache {
public:
    static constexpr size_t kCapacity = 64;

    // The view of (texture, slice), made by make() when there is none yet.
    template <class Make>
    const View& get(const void* texture, uint32_t slice, Make&& make) {
        const Key key{texture, slice};
        if (const auto found = views_.find(key); found != views_.end()) return found->second;
        if (views_.size() >= kCapacity) views_.clear();
        return views_.emplace(key, make()).first->second;
    }
    size_t size() const noexcept { return views_.size(); }
    void clear() noexcept { views_.clear(); }

private:
    using Key = std::pair<const void*, uint32_t>;
    std::map<Key, View> views_;
};

}  // namespace qz
