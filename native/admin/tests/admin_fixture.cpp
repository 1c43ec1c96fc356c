/*
 * Puts the registry into a known state, turns it into comparable text and uses both to check that
 * a failed change leaves no trace. Seeding clears the cameras' keys, then writes the settings and
 * each view through put; a snapshot walks fixed roots recursively and sorts the lines.
 * expect_rollback_at_every_write joins the two: it counts the writes of a successful run, then
 * repeats the change once per write with that write failing. Everything goes through the
 * RegistryStore interface, and seeds and snapshots take their paths from the same kPlaces.
 */
#include "native/admin/tests/admin_fixture.h"

#include "native/admin/admin_codes.h"
#include "native/admin/tests/failing_registry_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace qz::admin::test {

CameraClassTexts test_class_texts() {
    return {{u"{C56548CE-C6DE-4CBB-B0DB-D6E1472AECBE}", u"{ED8E3FFB-F4CB-4266-A575-9AAA0F8921A0}",
             u"{F357F805-636A-428B-96CE-3880355287AF}", u"{C5286EDA-C951-469C-8337-A120E62F2E57}"},
            u"{860BB310-5D01-11D0-BD3B-00A0C911CE86}"};
}

namespace {

// Built from the same class texts that the tests hand to InstanceAdmin, so that seeds and
// snapshots address the keys the tested code works on.
const RegistryPlaces kPlaces(test_class_texts());

std::string narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// A key without a backslash comes back whole, not empty, because rfind then gives npos and substr
// takes everything.
std::u16string parent_of(const std::u16string& key) { return key.substr(0, key.rfind(u'\\')); }

// Each view adds five roots: four class keys and the category, two levels above a device entry.
// Taking the whole category means that a change to another device's entry, or a leftover empty
// parent key, shows up as a difference too.
std::vector<std::u16string> snapshot_roots() {
    std::vector<std::u16string> roots = {u"SOFTWARE\\QZLAB"};
    for (RegistryView view : kViews) {
        for (uint32_t i = 0; i < 4; ++i) roots.push_back(kPlaces.class_key(view, i));
        roots.push_back(parent_of(parent_of(kPlaces.device_entry(view, 0))));
    }
    return roots;
}

// A key gets a line of its own, so an empty key left behind differs from no key at all. A value of
// type 3 with the bytes 2 and 0 ends in "type 3: 02 00". A missing root adds no lines.
void snapshot_key(RegistryStore& store, const std::u16string& key, std::vector<std::string>& lines) {
    if (store.key_exists(key) != kDone) return;
    lines.push_back("key " + narrow(key));
    std::vector<NamedValue> values;
    store.list_values(key, values);
    for (const auto& [name, value] : values) {
        std::string line = "value " + narrow(key) + " [" + narrow(name) + "] type " + std::to_string(value.type) + ":";
        for (uint8_t b : value.data) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            line += hex;
        }
        lines.push_back(line);
    }
    std::vector<std::u16string> subkeys;
    store.list_subkeys(key, subkeys);
    for (const std::u16string& sub : subkeys) snapshot_key(store, key + u"\\" + sub, lines);
}

void seed_view(RegistryStore& store, RegistryView view, const ViewSeed& seed, const SettingsSeed& settings) {
    const std::u16string path =
        view == RegistryView::Bits64 ? u"C:\\QZ\\QZLABObsRGBVirtualCam.dll" : u"C:\\QZ\\x86\\QZLABObsRGBVirtualCam.dll";
    if (seed.registered) put(store, kPlaces.server_key(view, 0), u"", sz_value(path));
    for (uint32_t i = 0; i < 4; ++i) {
        // Cameras are indexed from 0 but the default names count from 1: index 1 becomes "Camera
        // 2".
        const std::u16string name =
            settings.names[i].empty() ? u"Camera " + std::u16string(1, u'1' + i) : settings.names[i];
        if (seed.classKeys[i]) {
            put(store, kPlaces.class_key(view, i), u"", sz_value(name));
            put(store, kPlaces.server_key(view, i), u"", sz_value(path));
            put(store, kPlaces.server_key(view, i), u"ThreadingModel", sz_value(u"Both"));
        }
        if (seed.entries[i]) {
            put(store, kPlaces.device_entry(view, i), u"CLSID", sz_value(kPlaces.class_text(i)));
            put(store, kPlaces.device_entry(view, i), u"FriendlyName", sz_value(name));
            put(store, kPlaces.device_entry(view, i), u"FilterData", binary_value(kFilterData));
        }
    }
    if (seed.cache) put(store, kSettingsPath, RegistryPlaces::filter_data_cache(view), binary_value(kFilterData));
}

}  // namespace

// For A\B\C this creates A, then A\B, then the whole key, where cut is npos and the loop ends.
// Store errors are not reported, so a failed seed only shows in what a test reads afterwards.
void put(RegistryStore& store, const std::u16string& key, const std::u16string& name, const RegistryValue& value) {
    for (size_t cut = key.find(u'\\');; cut = key.find(u'\\', cut + 1)) {
        bool created = false;
        store.create_key(cut == std::u16string::npos ? key : key.substr(0, cut), created);
        if (cut == std::u16string::npos) break;
    }
    store.write_value(key, name, value);
}

void remove_tree(RegistryStore& store, const std::u16string& key) {
    std::vector<std::u16string> subkeys;
    if (store.list_subkeys(key, subkeys) != kDone) return;
    for (const std::u16string& sub : subkeys) remove_tree(store, key + u"\\" + sub);
    store.delete_key(key);
}

void clear_camera_registry(RegistryStore& store) {
    remove_tree(store, u"SOFTWARE\\QZLAB");
    for (RegistryView view : kViews) {
        for (uint32_t i = 0; i < 4; ++i) {
            remove_tree(store, kPlaces.class_key(view, i));
            remove_tree(store, kPlaces.device_entry(view, i));
        }
        const std::u16string instance = parent_of(kPlaces.device_entry(view, 0));
        std::vector<std::u16string> left;
        // Other devices may have entries under the same parent, so it goes only when the listing
        // succeeded and found nothing.
        if (store.list_subkeys(instance, left) == kDone && left.empty()) store.delete_key(instance);
    }
}

void seed_registry(RegistryStore& store, const SettingsSeed& settings, const ViewSeed& bits64, const ViewSeed& bits32) {
    clear_camera_registry(store);
    // The category's class key as the system has it (written where missing).
    for (RegistryView view : kViews) {
        const std::u16string category = parent_of(parent_of(kPlaces.device_entry(view, 0)));
        if (store.key_exists(category) != kDone) put(store, category, u"", sz_value(u"VFW Capture Class Manager"));
    }
    put(store, kSettingsPath, u"InstanceCount", dword_value(settings.count));
    put(store, kSettingsPath, u"EnabledMask", dword_value(settings.enabled));
    put(store, kSettingsPath, u"VisibleMask", dword_value(settings.visible));
    for (uint32_t i = 0; i < 4; ++i)
        if (!settings.names[i].empty()) put(store, kSettingsPath, display_name_value(i), sz_value(settings.names[i]));
    seed_view(store, RegistryView::Bits64, bits64, settings);
    seed_view(store, RegistryView::Bits32, bits32, settings);
}

std::vector<std::string> registry_snapshot(RegistryStore& store) {
    std::vector<std::string> lines;
    for (const std::u16string& root : snapshot_roots()) snapshot_key(store, root, lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> registry_snapshot_of(RegistryStore& store, const std::u16string& root) {
    std::vector<std::string> lines;
    snapshot_key(store, root, lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

void seed_registry(RegistryStore& store, const Scenario& scenario) {
    seed_registry(store, scenario.settings, scenario.bits64, scenario.bits32);
}

Scenario out_of_step() {
    Scenario s;
    // Bit i stands for camera i. 0b101 and 0b011 differ in bits 1 and 2, the two cameras a sync
    // has to change; the device entries below follow the visible mask, not the enabled one.
    s.settings = {3, 0b101, 0b011, {}};
    s.bits64 = {true, {true, true, true, false}, {true, true, false, false}};
    s.bits32 = s.bits64;
    return s;
}

Scenario no_32bit_entries() {
    Scenario s;
    // Sets all four flags to false; the class key of camera 0 and the cached filter data stay
    // seeded.
    s.bits32.entries = {};
    return s;
}

const std::vector<AdminChange>& journaled_changes() {
    static const std::vector<AdminChange> changes = {
        {"enable camera 2 with count 1", no_32bit_entries(),
         [](InstanceAdmin& a) { return a.set_instance_enabled(2, true); }},
        {"rename camera 0", {}, [](InstanceAdmin& a) { return a.rename_instance(0, u"演播室"); }},
        {"sync: show camera 2, hide camera 1", out_of_step(), [](InstanceAdmin& a) { return a.sync_instances(); }},
    };
    return changes;
}

void expect_rollback_at_every_write(RegistryStore& store, AdminPlatform& platform, const AdminChange& change,
                                    uint32_t min_writes) {
    SCOPED_TRACE(change.what);
    seed_registry(store, change.scenario);
    const std::vector<std::string> before = registry_snapshot(store);
    uint32_t writes = 0;
    {
        // The wrapper counts from 1, so 0 matches no write and this run goes through undisturbed.
        FailingRegistryStore counting(store, 0);
        InstanceAdmin admin(counting, platform, test_class_texts());
        ASSERT_EQ(change.change(admin), kDone);
        writes = counting.writes();
        // A change that altered nothing would pass every comparison below without proving a
        // rollback.
        ASSERT_NE(registry_snapshot(store), before);
    }
    EXPECT_GE(writes, min_writes);
    for (uint32_t k = 1; k <= writes; ++k) {
        SCOPED_TRACE("failing write " + std::to_string(k) + " of " + std::to_string(writes));
        // Seeded afresh for each k, so that a rollback that went wrong in one round cannot spoil
        // the next. With 6 writes, k = 1 fails before anything has changed and k = 6 has five
        // writes to take back.
        seed_registry(store, change.scenario);
        FailingRegistryStore failing(store, k);
        InstanceAdmin admin(failing, platform, test_class_texts());
        // 5 is the wrapper's default error and has to reach the caller unchanged. The snapshot is
        // taken while admin still exists, so the rollback must be finished when the change
        // returns, not when admin is destroyed.
        EXPECT_EQ(change.change(admin), 5u);
        EXPECT_EQ(registry_snapshot(store), before);
    }
}

}  // namespace qz::admin::test
