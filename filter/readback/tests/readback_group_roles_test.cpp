// The group roles of two cameras' read-back owners, here in one process
// (the events are named, so the two see each other as two processes do):
// the first takes the group, the other follows and takes over once the
// first lets go; the events say who does what; a group change or a drop
// leaves nothing behind.
#include "filter/readback/readback_group_roles.h"

#include "channel/liveness.h"
#include "channel/object_names.h"
#include "channel/win32/named_objects.h"

#include <gtest/gtest.h>

namespace qz::readback {
namespace {

using Role = ReadbackGroupRoles::Role;

bool exists(const std::wstring& name) { return object_exists(name, ObjectKind::Event); }

TEST(ReadbackGroupRoles, OneOwnerTheOthersFollowAndTakeOver) {
    const std::wstring group = readback_group_name(GetCurrentProcessId(), -7001);
    ReadbackGroupRoles first, second;

    const auto a = first.take(group, 0);
    EXPECT_EQ(a.role, Role::Owner);
    EXPECT_TRUE(a.becameOwner);
    const auto b = second.take(group, 1);
    EXPECT_EQ(b.role, Role::Follower);
    EXPECT_FALSE(b.becameOwner);
    EXPECT_TRUE(exists(readback_group_member_name(group, 0)));
    EXPECT_TRUE(exists(readback_group_member_name(group, 1)));
    EXPECT_TRUE(exists(readback_group_follower_name(group, 1)));
    EXPECT_FALSE(exists(readback_group_follower_name(group, 0)));

    // Later cycles keep the roles; "became owner" only once.
    EXPECT_FALSE(first.take(group, 0).becameOwner);
    EXPECT_EQ(second.take(group, 1).role, Role::Follower);

    // The owner goes: the follower's next cycle makes it the owner, and it
    // no longer follows.
    first.drop();
    EXPECT_EQ(first.role(), Role::None);
    EXPECT_FALSE(exists(readback_group_member_name(group, 0)));
    const auto c = second.take(group, 1);
    EXPECT_EQ(c.role, Role::Owner);
    EXPECT_TRUE(c.becameOwner);
    EXPECT_FALSE(exists(readback_group_follower_name(group, 1)));

    // A new group: the old one's events go with the first cycle in it.
    const std::wstring next = readback_group_name(GetCurrentProcessId(), 7002);
    EXPECT_TRUE(second.take(next, 1).becameOwner);
    EXPECT_FALSE(exists(readback_group_owner_name(group)));
    EXPECT_FALSE(exists(readback_group_member_name(group, 1)));
    second.drop();
    EXPECT_FALSE(exists(readback_group_owner_name(next)));
    EXPECT_FALSE(exists(readback_group_member_name(next, 1)));
}

// Events somebody else made first are not taken as this filter's: an
// Owner event makes it a follower; a Member event it did not make is left
// to its maker.
TEST(ReadbackGroupRoles, EventsMadeByOthersAreNotHeld) {
    const std::wstring group = readback_group_name(GetCurrentProcessId(), 7003);
    NamedObject owner = create_named_event(readback_group_owner_name(group), {.manualReset = true});
    NamedObject member = create_named_event(readback_group_member_name(group, 2), {.manualReset = true});
    ASSERT_TRUE(owner && member);
    ReadbackGroupRoles roles;
    EXPECT_EQ(roles.take(group, 2).role, Role::Follower);
    EXPECT_TRUE(exists(readback_group_follower_name(group, 2)));
    member = {};
    EXPECT_FALSE(exists(readback_group_member_name(group, 2))) << "the filter kept no handle to another's event";
    // Its next cycle makes its own.
    EXPECT_EQ(roles.take(group, 2).role, Role::Follower);
    EXPECT_TRUE(exists(readback_group_member_name(group, 2)));
    roles.drop();
    EXPECT_FALSE(exists(readback_group_follower_name(group, 2)));
}

}  // namespace
}  // namespace qz::readback
