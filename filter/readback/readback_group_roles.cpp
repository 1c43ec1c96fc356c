/*
 * Decides with named events whether this filter reads back for its group or follows another.
 * Whoever creates the Owner event is owner, and a held event is kept across cycles until its name
 * changes or it is closed.
 */
#include "filter/readback/readback_group_roles.h"

#include "channel/object_names.h"
#include "channel/win32/named_objects.h"

namespace qz::readback {

bool ReadbackGroupRoles::HeldEvent::hold_new(const std::wstring& wanted) {
    if (handle && name == wanted) return true;
    // The old event goes first, so a failed attempt leaves nothing held.
    close();
    NamedObject e = create_named_event(wanted, {.manualReset = true});
    if (!e || e.existed) return false;  // somebody else's: closed again at once
    handle = std::move(e.handle);
    name = wanted;
    return true;
}

void ReadbackGroupRoles::HeldEvent::close() noexcept {
    handle.reset();
    name.clear();
}

ReadbackGroupRoles::Step ReadbackGroupRoles::take(const std::wstring& group, uint32_t index) {
    member_.hold_new(readback_group_member_name(group, index));
    // Taken before hold_new can replace the owner name, so that owning a different group counts as
    // becoming owner.
    const bool wasOwner = role_ == Role::Owner && owner_.name == readback_group_owner_name(group);
    Step step;
    if (owner_.hold_new(readback_group_owner_name(group))) {
        follower_.close();
        step = {Role::Owner, !wasOwner};
    } else {
        follower_.hold_new(readback_group_follower_name(group, index));
        step = {Role::Follower, false};
    }
    role_ = step.role;
    return step;
}

void ReadbackGroupRoles::drop() noexcept {
    owner_.close();
    member_.close();
    follower_.close();
    role_ = Role::None;
}

}  // namespace qz::readback
