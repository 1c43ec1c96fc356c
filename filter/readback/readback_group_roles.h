#pragma once
// ReadbackGroupRoles: a camera's read-back owner in a read-back group.
// Owner of the group's events it holds for camera i: "<group>.Member.<i>"
// while it takes part, "<group>.Owner" while it reads back for the whole
// group, "<group>.Follower.<i>" while another process does. Events are
// created without security attributes and only their existence counts: a
// Member or Follower event that exists already is not ours and is closed at
// once (tried again next cycle); an Owner event that exists makes this
// filter a follower. Used by the pump thread only.
#include "channel/win32/win_handle.h"

#include <cstdint>
#include <string>

namespace qz::readback {

class ReadbackGroupRoles {
public:
    enum class Role { None, Owner, Follower };
    struct Step {
        Role role = Role::None;
        bool becameOwner = false;  // the Owner event was created in this step
    };

    // One pump cycle in `group` for camera `index`: Member held, Owner held
    // or tried; an owner gives up its Follower event, a follower holds it.
    Step take(const std::wstring& group, uint32_t index);
    // Every event closed (the group changed or ended, the lease went).
    void drop() noexcept;

    Role role() const noexcept { return role_; }

private:
    // A held event of this name, created unless held; kept only when new.
    struct HeldEvent {
        UniqueHandle handle;
        std::wstring name;
        bool hold_new(const std::wstring& wanted);
        void close() noexcept;
    };

    HeldEvent member_;
    HeldEvent owner_;
    HeldEvent follower_;
    Role role_ = Role::None;
};

}  // namespace qz::readback
