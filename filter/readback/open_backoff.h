#pragma once
// Back-off for opening a producer's shared texture. A failed open is not
// retried on every pump cycle (each attempt builds a device and would log a
// line): the delay doubles from kFirstRetryMs up to kMaxRetryMs, and only
// the first failure of a streak is logged. A new texture from the producer
// (another generation or handle) starts over at once. Pure: both trees.
#include <cstdint>

namespace qz::readback {

struct TextureIdentity {
    int64_t generation = 0;
    uint32_t sharedHandle = 0;
    bool operator==(const TextureIdentity&) const = default;
};

class OpenBackoff {
public:
    static constexpr uint32_t kFirstRetryMs = 50;
    static constexpr uint32_t kMaxRetryMs = 2000;

    // An open of `id` may be tried at tick `nowMs`.
    bool may_try(uint64_t nowMs, TextureIdentity id) const noexcept;
    // Records a failed open; true when it starts a streak (log it).
    bool failed(uint64_t nowMs, TextureIdentity id) noexcept;
    void succeeded() noexcept;

    uint32_t failures() const noexcept { return failures_; }
    uint32_t delay_ms() const noexcept { return delayMs_; }

private:
    uint32_t failures_ = 0;
    uint32_t delayMs_ = 0;
    uint64_t retryAtMs_ = 0;
    TextureIdentity id_{};
};

}  // namespace qz::readback
