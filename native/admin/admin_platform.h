#pragma once
// What the camera administration needs of the machine beyond the registry:
// its locks, the in-use test of a camera and the comparison of names. The
// Windows implementation is WinAdminPlatform; tests script their own.
// Pure interface (also in the host build).
#include <cstdint>
#include <memory>
#include <string_view>

namespace qz::admin {

class AdminPlatform {
public:
    // A lock held until destroyed, on the thread that took it.
    class Hold {
    public:
        virtual ~Hold() = default;
    };
    using HoldPtr = std::unique_ptr<Hold>;

    virtual ~AdminPlatform() = default;

    // Each answers null when the lock was not taken in time.
    [[nodiscard]] virtual HoldPtr take_administration() = 0;                  // machine-wide, 5000 ms
    [[nodiscard]] virtual HoldPtr take_management_gate(uint32_t camera) = 0;  // 2000 ms
    [[nodiscard]] virtual HoldPtr take_producer_lease(uint32_t camera) = 0;   // 0 ms
    // Someone receives from or produces for the camera (also in another
    // session); an answer that cannot be had counts as in use.
    virtual bool camera_in_use(uint32_t camera) = 0;
    // Ordinal comparison ignoring case.
    virtual bool same_name(std::u16string_view a, std::u16string_view b) = 0;
};

}  // namespace qz::admin
