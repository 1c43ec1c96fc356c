#include "native/media/camera_claim.h"

#include "channel/channel_codes.h"

#include <atomic>

namespace qz {
namespace {

std::atomic<bool> g_claimed[kMaxInstances];

}  // namespace

CameraClaim CameraClaim::take(uint32_t index) noexcept {
    if (index >= kMaxInstances) return {};
    bool expected = false;
    // Test and set are one step, so of two threads asking at once only one gets the claim.
    if (!g_claimed[index].compare_exchange_strong(expected, true)) return {};
    return CameraClaim(index);
}

void CameraClaim::reset() noexcept {
    // An empty or moved-from claim owns no flag, and a second reset does nothing.
    if (index_ == kNone) return;
    g_claimed[index_].store(false);
    index_ = kNone;
}

}  // namespace qz
