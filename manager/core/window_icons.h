#pragma once
// `WindowIcons`: each window's pair of icons (small, big) by label, behind
// one lock. It owns them: replacing or removing an entry destroys the old
// pair, and so does the map's end. The policy destroys one icon (DestroyIcon
// on Windows, a counter in tests).
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace qz::manager {

// The dpi that icon sizes are computed for: below 97 (0 included) is 96.
constexpr unsigned icon_dpi(unsigned dpi) { return dpi < 97 ? 96 : dpi; }

template <class Policy>
class WindowIcons {
public:
    using Icon = typename Policy::Icon;

    WindowIcons() = default;
    ~WindowIcons() {
        for (auto& [label, pair] : icons_) destroy(pair);
    }
    WindowIcons(const WindowIcons&) = delete;
    WindowIcons& operator=(const WindowIcons&) = delete;

    // Stores the pair under `label`; an older pair there is destroyed.
    void store(const std::string& label, Icon small, Icon big) {
        std::pair<Icon, Icon> old{};
        bool had = false;
        {
            const std::lock_guard lock(mutex_);
            auto [it, inserted] = icons_.try_emplace(label, small, big);
            if (!inserted) {
                old = std::exchange(it->second, std::pair<Icon, Icon>{small, big});
                had = true;
            }
        }
        if (had) destroy(old);
    }

    // Removes `label`'s entry and destroys its icons.
    void remove(const std::string& label) {
        std::pair<Icon, Icon> old{};
        {
            const std::lock_guard lock(mutex_);
            const auto it = icons_.find(label);
            if (it == icons_.end()) return;
            old = it->second;
            icons_.erase(it);
        }
        destroy(old);
    }

    size_t size() const {
        const std::lock_guard lock(mutex_);
        return icons_.size();
    }

private:
    static void destroy(std::pair<Icon, Icon>& pair) {
        if (pair.first) Policy::destroy(pair.first);
        if (pair.second) Policy::destroy(pair.second);
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::pair<Icon, Icon>> icons_;
};

}  // namespace qz::manager
