#pragma once
// A counting semaphore whose permits are guards: the download permits of
// release content loads (waited for inside a stop) and the serving permits
// of the release-media scheme (taken without waiting). Any thread.
#include "manager/release_content/task/stop.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace qz::content {

class Semaphore {
    struct Core {
        std::shared_ptr<Signal> signal = std::make_shared<Signal>();
        size_t free = 0;
    };

public:
    explicit Semaphore(size_t permits) : core_(std::make_shared<Core>()) { core_->free = permits; }

    // Returns its permit when it ends; movable, and copyable as a shared
    // permit (the last copy returns it).
    class Permit {
    public:
        Permit() = default;

    private:
        friend class Semaphore;
        struct Hold {
            explicit Hold(std::shared_ptr<Core> c) : core(std::move(c)) {}
            ~Hold();
            Hold(const Hold&) = delete;
            Hold& operator=(const Hold&) = delete;
            std::shared_ptr<Core> core;
        };
        explicit Permit(std::shared_ptr<Core> core) : hold_(std::make_shared<Hold>(std::move(core))) {}
        std::shared_ptr<Hold> hold_;
    };

    std::optional<Permit> try_acquire();
    // Waits for a permit until the stop is reached.
    ContentResult<Permit> acquire(const Stop& stop);

    size_t available() const;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace qz::content
