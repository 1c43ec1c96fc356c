#pragma once
// This process's claim of a camera for one media session. The producer
// lease is a mutex, and a mutex is recursive for the thread that holds it:
// without a claim of its own, a second session for the same camera on that
// thread would take the lease again and share the first one's header. One
// claim per camera and process, held from create to destroy. Pure (an
// atomic flag per camera): both trees.
#include <cstdint>
#include <utility>

namespace qz {

class CameraClaim {
public:
    // Empty when this process already claims the camera, or index > 3.
    [[nodiscard]] static CameraClaim take(uint32_t index) noexcept;

    CameraClaim() = default;
    ~CameraClaim() { reset(); }
    CameraClaim(CameraClaim&& o) noexcept : index_(std::exchange(o.index_, kNone)) {}
    CameraClaim& operator=(CameraClaim&& o) noexcept {
        if (this != &o) {
            reset();
            index_ = std::exchange(o.index_, kNone);
        }
        return *this;
    }
    CameraClaim(const CameraClaim&) = delete;
    CameraClaim& operator=(const CameraClaim&) = delete;

    explicit operator bool() const noexcept { return index_ != kNone; }
    void reset() noexcept;

private:
    static constexpr uint32_t kNone = ~0u;
    explicit CameraClaim(uint32_t index) noexcept : index_(index) {}
    uint32_t index_ = kNone;
};

}  // namespace qz
