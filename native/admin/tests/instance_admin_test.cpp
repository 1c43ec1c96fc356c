// Instance administration over an in-memory registry and scripted locks:
// what enable, rename and sync write, when they refuse, and that a failure
// at any write leaves the registry exactly as it was.
#include "native/admin/admin_codes.h"
#include "native/admin/instance_admin.h"
#include "native/admin/registry_transaction.h"
#include "native/admin/tests/admin_fixture.h"
#include "native/admin/tests/failing_registry_store.h"
#include "native/admin/tests/memory_registry_store.h"
#include "native/admin/tests/scripted_admin_platform.h"

#include <gtest/gtest.h>

#include <functional>

namespace qz::admin::test {
namespace {

const RegistryPlaces kPlaces(test_class_texts());

// These names depend on the order of the list in the fixture. The references stay valid because
// the list is a function-local static that is never modified.
const AdminChange& kEnable2 = journaled_changes()[0];
const AdminChange& kRename0 = journaled_changes()[1];
const AdminChange& kSync = journaled_changes()[2];

// GoogleTest builds a new fixture for each test, so the store starts empty and the platform has no
// recorded events.
class InstanceAdminTest : public ::testing::Test {
protected:
    void seed(const Scenario& s) { seed_registry(store, s); }
    // Makes a new InstanceAdmin for each call, so whatever carries over between two runs in one
    // test comes from the store and the platform.
    uint32_t run(const Change& change) {
        InstanceAdmin admin(store, platform, test_class_texts());
        return change(admin);
    }
    bool exists(const std::u16string& key) { return store.key_exists(key) == kDone; }
    std::u16string text(const std::u16string& key, const char16_t* name) {
        RegistryValue v;
        store.read_value(key, name, v);
        return sz_of(v).value_or(u"<none>");
    }

    MemoryRegistryStore store;
    ScriptedAdminPlatform platform;
};

// Starts from count 1 with both masks 0b001. Enabling index 2 raises the count to 3, which brings
// in camera 1 as well, but just camera 2's bit is added to the masks, giving 0b101.
TEST_F(InstanceAdminTest, EnablingCamera2WithCount1AddsTwoClassesAndShowsOne) {
    seed(kEnable2.scenario);
    // Holds the path of the device entry; the next check cuts off its last part to get the
    // "Instance" key above it.
    const std::u16string instance32 = kPlaces.device_entry(RegistryView::Bits32, 2);
    EXPECT_FALSE(exists(instance32.substr(0, instance32.rfind(u'\\')))) << "no 32-bit Instance key yet";
    ASSERT_EQ(run(kEnable2.change), kDone);

    const AdminSettings s = read_admin_settings(store);
    EXPECT_EQ(s.instanceCount, 3u);
    EXPECT_EQ(s.enabledMask, 0b101u);
    EXPECT_EQ(s.visibleMask, 0b101u);
    for (RegistryView view : kViews) {
        SCOPED_TRACE(view == RegistryView::Bits64 ? "64-bit view" : "32-bit view");
        // Neither camera has a name in the settings, so both get the default, which counts from 1:
        // index 1 is "QZ RIVU 2".
        EXPECT_EQ(text(kPlaces.class_key(view, 1), u""), u"QZ RIVU 2");
        EXPECT_EQ(text(kPlaces.class_key(view, 2), u""), u"QZ RIVU 3");
        // Compared with camera 0 of the same view, because the two views are seeded with different
        // filter paths and a path taken from the other view must not pass.
        EXPECT_EQ(text(kPlaces.server_key(view, 2), u""), text(kPlaces.server_key(view, 0), u""));
        EXPECT_EQ(text(kPlaces.server_key(view, 2), u"ThreadingModel"), u"Both");
        // Camera 1 lies within the count but is not enabled, so it has a class and no device
        // entry.
        EXPECT_FALSE(exists(kPlaces.device_entry(view, 1)));
        EXPECT_EQ(text(kPlaces.device_entry(view, 2), u"FriendlyName"), u"QZ RIVU 3");
        EXPECT_EQ(text(kPlaces.device_entry(view, 2), u"CLSID"), kPlaces.class_text(2));
        RegistryValue data;
        ASSERT_EQ(store.read_value(kPlaces.device_entry(view, 2), u"FilterData", data), kDone);
        // The 32-bit view was seeded without entries, so there the data can come only from the
        // cache; in the 64-bit view camera 0's entry holds it too.
        EXPECT_EQ(data, binary_value(kFilterData));
    }
    // Only the camera whose bits change is gated; it is being shown, so its
    // use is not asked. Lease before gate, gate before the administration.
    EXPECT_EQ(platform.events, (std::vector<std::string>{"take admin", "take gate 2", "take lease 2", "release lease 2",
                                                         "release gate 2", "release admin"}));
}

TEST_F(InstanceAdminTest, SyncShowsAndHidesAndAsksOnlyAboutTheHiddenCamera) {
    seed(kSync.scenario);
    ASSERT_EQ(run(kSync.change), kDone);
    EXPECT_EQ(read_admin_settings(store).visibleMask, 0b101u);
    for (RegistryView view : kViews) {
        EXPECT_FALSE(exists(kPlaces.device_entry(view, 1)));
        EXPECT_TRUE(exists(kPlaces.class_key(view, 1))) << "a hidden camera keeps its class";
        EXPECT_EQ(text(kPlaces.device_entry(view, 2), u"FriendlyName"), u"QZ RIVU 3");
    }
    EXPECT_EQ(platform.events,
              (std::vector<std::string>{"take admin", "take gate 1", "take lease 1", "in use? 1", "take gate 2",
                                        "take lease 2", "release lease 1", "release lease 2", "release gate 1",
                                        "release gate 2", "release admin"}));
}

// A camera's name is stored in its class key, in its device entry and in the settings. The
// non-ASCII name also checks that UTF-16 text passes through unchanged.
TEST_F(InstanceAdminTest, RenameWritesBothViewsAndTheSettings) {
    seed(kRename0.scenario);
    ASSERT_EQ(run(kRename0.change), kDone);
    for (RegistryView view : kViews) {
        EXPECT_EQ(text(kPlaces.class_key(view, 0), u""), u"演播室");
        EXPECT_EQ(text(kPlaces.device_entry(view, 0), u"FriendlyName"), u"演播室");
    }
    EXPECT_EQ(read_admin_settings(store).displayNames[0], u"演播室");
}

TEST_F(InstanceAdminTest, RefusalsAndNoOpsWriteNothing) {
    Scenario no_filter_data;
    no_filter_data.bits64 = {true, {true, false, false, false}, {}, false};
    Scenario no_filter_path;
    no_filter_path.bits64 = {false, {}, {true, false, false, false}};
    Scenario leftover_32bit_class;  // the 64-bit view is written first, then rolled back
    leftover_32bit_class.bits32.classKeys[2] = true;
    Scenario camera1_without_entry;
    camera1_without_entry.settings = {2, 0b11, 0b11, {}};
    camera1_without_entry.bits64.classKeys[1] = true;
    camera1_without_entry.bits32.classKeys[1] = true;
    camera1_without_entry.bits64.entries[1] = true;
    Scenario two_named;
    two_named.settings = {2, 0b11, 0b11, {u"", u"Studio Cam"}};
    Scenario wrong_cache_type;
    wrong_cache_type.bits64 = {true, {true, false, false, false}, {}, false};

    struct Case {
        const char* what;
        Scenario scenario;
        std::function<void(ScriptedAdminPlatform&)> script;
        Change change;
        uint32_t code;
    } cases[] = {
        {"enable an enabled camera", {}, {}, [](InstanceAdmin& a) { return a.set_instance_enabled(0, true); }, kDone},
        {"disable a camera beyond the count",
         {},
         {},
         [](InstanceAdmin& a) { return a.set_instance_enabled(3, false); },
         kDone},
        {"sync in step", {}, {}, [](InstanceAdmin& a) { return a.sync_instances(); }, kDone},
        {"administration mutex busy",
         {},
         [](ScriptedAdminPlatform& p) { p.administrationBusy = true; },
         kEnable2.change,
         kBusy},
        {"gate busy", {}, [](ScriptedAdminPlatform& p) { p.gatesBusy = 0b100; }, kEnable2.change, kBusy},
        {"lease held: a file input runs", out_of_step(), [](ScriptedAdminPlatform& p) { p.leasesBusy = 0b010; },
         kSync.change, kBusy},
        {"hiding a camera in use", out_of_step(), [](ScriptedAdminPlatform& p) { p.inUse = 0b010; }, kSync.change,
         kBusy},
        {"disabling a camera in use", out_of_step(), [](ScriptedAdminPlatform& p) { p.inUse = 0b100; },
         [](InstanceAdmin& a) { return a.set_instance_enabled(2, false); }, kBusy},
        {"renaming a camera in use", {}, [](ScriptedAdminPlatform& p) { p.inUse = 0b001; }, kRename0.change, kBusy},
        {"op 3", {}, {}, [](InstanceAdmin& a) { return a.run(3, 0, 1, u"x"); }, kInvalidParameter},
        {"enable camera 4", {}, {}, [](InstanceAdmin& a) { return a.run(0, 4, 1, nullptr); }, kInvalidParameter},
        {"rename camera 4", {}, {}, [](InstanceAdmin& a) { return a.run(1, 4, 0, u"x"); }, kInvalidParameter},
        {"rename without a name", {}, {}, [](InstanceAdmin& a) { return a.run(1, 0, 0, nullptr); }, kInvalidParameter},
        {"rename beyond the count",
         {},
         {},
         [](InstanceAdmin& a) { return a.rename_instance(1, u"x"); },
         kInvalidParameter},
        {"a 65-unit name",
         {},
         {},
         [](InstanceAdmin& a) { return a.rename_instance(0, std::u16string(65, u'n')); },
         kInvalidParameter},
        {"a bidirectional control in the name",
         {},
         {},
         [](InstanceAdmin& a) { return a.rename_instance(0, u"A\u202EB"); },
         kInvalidParameter},
        {"camera 1's name in other letter case",
         two_named,
         {},
         [](InstanceAdmin& a) { return a.rename_instance(0, u"studio CAM"); },
         kDupName},
        {"camera 3's default name, beyond the count",
         two_named,
         {},
         [](InstanceAdmin& a) { return a.rename_instance(0, u"qz rivu 4"); },
         kDupName},
        {"no filter data and no cache", no_filter_data, {}, kEnable2.change, kFileNotFound},
        {"cache of another type", wrong_cache_type, {}, kEnable2.change, kInvalidData},
        {"no filter path", no_filter_path, {}, kEnable2.change, kNotFound},
        {"a class key of the added camera left in the 32-bit view",
         leftover_32bit_class,
         {},
         kEnable2.change,
         kAlreadyExists},
        {"renaming a visible camera without its 32-bit device entry",
         camera1_without_entry,
         {},
         [](InstanceAdmin& a) { return a.rename_instance(1, u"x"); },
         kNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform = ScriptedAdminPlatform{};
        seed(c.scenario);
        if (c.what == std::string("cache of another type"))
            put(store, kSettingsPath, u"RegistrationFilterData64", sz_value(u"not binary"));
        const auto before = registry_snapshot(store);
        if (c.script) c.script(platform);
        EXPECT_EQ(run(c.change), c.code);
        EXPECT_EQ(registry_snapshot(store), before);
    }
}

TEST_F(InstanceAdminTest, FilterDataComesFromTheFirstWellFormedEntryOrTheCache) {
    const std::vector<uint8_t> other = {9, 9, 9};
    struct Case {
        const char* what;
        std::function<void()> prepare;
        uint32_t code;
        std::vector<uint8_t> data;
    } cases[] = {
        {"camera 0's entry", [] {}, kDone, kFilterData},
        {"camera 0's entry of another type, camera 2's entry",
         [&] {
             put(store, kPlaces.device_entry(RegistryView::Bits64, 0), u"FilterData", sz_value(u"x"));
             put(store, kPlaces.device_entry(RegistryView::Bits64, 2), u"FilterData", binary_value(other));
         },
         kDone, other},
        {"no entry: the cache", [&] { remove_tree(store, kPlaces.device_entry(RegistryView::Bits64, 0)); }, kDone,
         kFilterData},
        {"an empty entry value and an oversized cache",
         [&] {
             put(store, kPlaces.device_entry(RegistryView::Bits64, 0), u"FilterData", binary_value({}));
             put(store, kSettingsPath, u"RegistrationFilterData64", binary_value(std::vector<uint8_t>(65537, 1)));
         },
         kInvalidData,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seed({});
        c.prepare();
        InstanceAdmin admin(store, platform, test_class_texts());
        std::vector<uint8_t> data;
        EXPECT_EQ(admin.read_filter_data(RegistryView::Bits64, data), c.code);
        if (c.code == kDone) {
            EXPECT_EQ(data, c.data);
        }
    }
}

TEST_F(InstanceAdminTest, A32BitViewWithoutFilterIsLeftAlone) {
    struct Case {
        const char* what;
        ViewSeed bits32;
        uint32_t code;
    } cases[] = {
        {"never registered", {false, {}, {}, false}, kDone},
        {"filter data cached, no server path", {false, {}, {}, true}, kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.bits32 = c.bits32;
        seed(s);
        auto wow = [&] {
            std::vector<std::string> lines;
            for (const std::string& l : registry_snapshot(store))
                if (l.find("WOW6432Node") != std::string::npos) lines.push_back(l);
            return lines;
        };
        const auto before = wow();
        EXPECT_EQ(run(kEnable2.change), c.code);
        EXPECT_EQ(run([](InstanceAdmin& a) { return a.rename_instance(2, u"Side"); }), kDone);
        EXPECT_EQ(text(kPlaces.device_entry(RegistryView::Bits64, 2), u"FriendlyName"), u"Side");
        EXPECT_EQ(wow(), before);
    }
}

// A registered 32-bit filter whose filter data is found nowhere: the change
// fails with the read's error, and neither view keeps anything of it.
TEST_F(InstanceAdminTest, A32BitFilterWithoutFilterDataFailsTheChange) {
    Scenario s = kEnable2.scenario;
    s.bits32 = {true, {true, false, false, false}, {}, false};
    seed(s);
    const auto before = registry_snapshot(store);
    EXPECT_EQ(run(kEnable2.change), kFileNotFound);
    EXPECT_EQ(registry_snapshot(store), before);
    EXPECT_EQ(read_admin_settings(store).instanceCount, 1u);
}

// A failure injected at each write in turn: the change answers that
// failure and the registry is byte-identical to before, in both views.
TEST_F(InstanceAdminTest, AFailureAtAnyWriteRollsEverythingBack) {
    // At least five writes per change are demanded, so a change that stops journaling part of its
    // work does not pass with fewer failure points.
    for (const AdminChange& change : journaled_changes()) expect_rollback_at_every_write(store, platform, change, 5);
}

// A transaction deletes a key only if it can put it back from its journal, so keys with subkeys or
// with too large a value are refused before anything is removed.
TEST(RegistryTransaction, DeleteKeyRules) {
    MemoryRegistryStore store;
    put(store, u"A\\Leaf", u"v", dword_value(1));
    put(store, u"A\\Parent\\Child", u"v", dword_value(1));
    put(store, u"A\\Big", u"v", binary_value(std::vector<uint8_t>(65537)));
    RegistryTransaction tx(store);
    // Deleting a key that is not there counts as done, so callers need not check first.
    EXPECT_EQ(tx.delete_key(u"A\\Missing"), kDone);
    EXPECT_EQ(tx.delete_key(u"A\\Parent"), kInvalidData);
    EXPECT_EQ(tx.delete_key(u"A\\Big"), kInvalidData);
    const auto before = registry_snapshot(store);
    EXPECT_EQ(tx.delete_key(u"A\\Leaf"), kDone);
    EXPECT_EQ(store.key_exists(u"A\\Leaf"), kFileNotFound);
    // Undoes the one deletion that went through; the refused ones left nothing to undo.
    tx.rollback();
    RegistryValue v;
    EXPECT_EQ(store.read_value(u"A\\Leaf", u"v", v), kDone) << "recreated with its values";
    EXPECT_EQ(dword_of(v), 1u);
}

// Several steps touch the same value and the same key, so the result is right only if the last
// step is undone first.
TEST(RegistryTransaction, RollbackUndoesInReverseOrder) {
    MemoryRegistryStore store;
    put(store, u"A", u"v", dword_value(0));
    // The key "A" lies outside the places the full snapshot covers, so the snapshot is taken of
    // this subtree.
    const auto before = registry_snapshot_of(store, u"A");
    {
        RegistryTransaction tx(store);
        // The value goes 0, 1, 3. Undone backwards it returns from 3 to 1 and then to 0; undone
        // forwards it would end at 1.
        ASSERT_EQ(tx.set_value(u"A", u"v", dword_value(1)), kDone);
        // Also creates "A\B" and "A\B\C", which the rollback has to remove again, the deeper key
        // first.
        ASSERT_EQ(tx.set_value(u"A\\B\\C", u"w", dword_value(2)), kDone);
        ASSERT_EQ(tx.set_value(u"A", u"v", dword_value(3)), kDone);
        ASSERT_EQ(tx.delete_key(u"A\\B\\C"), kDone);
        // Recreates the key just deleted. Going back, this write is undone first, then the
        // deletion restores w = 2, and then the first creation is taken back.
        ASSERT_EQ(tx.set_value(u"A\\B\\C", u"w", dword_value(4)), kDone);
    }  // not committed
    EXPECT_EQ(registry_snapshot_of(store, u"A"), before);
}

// Reading never fails: a value that is missing or of the wrong type falls back to its default, and
// numbers out of range are brought back into it. No case writes a visible mask, and it comes out
// equal to the enabled mask each time.
TEST(AdminSettings, ReadThroughTheStoreWithDefaultsAndClamps) {
    struct Case {
        const char* what;
        std::function<void(MemoryRegistryStore&)> write;
        uint32_t count, enabled, visible;
        std::u16string name1;
    } cases[] = {
        {"no key", [](MemoryRegistryStore&) {}, 1, 1, 1, u"QZ RIVU 2"},
        {"count 9, enabled 0xFF",
         [](MemoryRegistryStore& s) {
             // There are four cameras at most, so a count of 9 becomes 4 and the mask 0xFF keeps
             // its low four bits, 15.
             put(s, kSettingsPath, u"InstanceCount", dword_value(9));
             put(s, kSettingsPath, u"EnabledMask", dword_value(0xFF));
         },
         4, 15, 15, u"QZ RIVU 2"},
        {"count as text, enabled 0",
         [](MemoryRegistryStore& s) {
             // The text "3" is not converted to a number; the count falls back to 1.
             put(s, kSettingsPath, u"InstanceCount", sz_value(u"3"));
             // Zero is a valid mask and stays zero, so all cameras may be disabled; it is not
             // taken for a missing value.
             put(s, kSettingsPath, u"EnabledMask", dword_value(0));
         },
         1, 0, 0, u"QZ RIVU 2"},
        {"a valid and a leading-blank name",
         [](MemoryRegistryStore& s) {
             // The value names count from 1, so DisplayName2 belongs to index 1.
             put(s, kSettingsPath, u"DisplayName2", sz_value(u"Desk"));
             // A name with a leading blank is rejected, not trimmed, so index 2 keeps its default,
             // as the last check expects in every case.
             put(s, kSettingsPath, u"DisplayName3", sz_value(u" Desk"));
         },
         1, 1, 1, u"Desk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each case, so values written by one do not reach the next.
        MemoryRegistryStore store;
        c.write(store);
        const AdminSettings s = read_admin_settings(store);
        EXPECT_EQ(s.instanceCount, c.count);
        EXPECT_EQ(s.enabledMask, c.enabled);
        EXPECT_EQ(s.visibleMask, c.visible);
        EXPECT_EQ(s.displayNames[1], c.name1);
        EXPECT_EQ(s.displayNames[2], u"QZ RIVU 3");
    }
}

}  // namespace
}  // namespace qz::admin::test
