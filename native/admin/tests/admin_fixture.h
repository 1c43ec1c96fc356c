#pragma once
// Registry pictures for the administration tests, written and read through
// any registry store (in memory on the host, the real registry under Wine):
// a filter registration as the filter's own registration leaves it, and a
// comparable snapshot of every place the administration may touch.
#include "native/admin/admin_platform.h"
#include "native/admin/instance_admin.h"
#include "native/admin/registry_places.h"
#include "native/admin/registry_store.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qz::admin::test {

CameraClassTexts test_class_texts();  // the real camera and category identifiers

inline const std::vector<uint8_t> kFilterData = {2, 0, 0, 0, 0, 0, 0x20, 0, 1, 0, 0, 0, 0x30, 0x70, 0x69, 0x33};

// Creates the key and its missing parents, then writes the value.
void put(RegistryStore& store, const std::u16string& key, const std::u16string& name, const RegistryValue& value);
// Removes a key with its subtree (no error when missing).
void remove_tree(RegistryStore& store, const std::u16string& key);

struct ViewSeed {
    bool registered = true;           // camera 0's server path
    std::array<bool, 4> classKeys{};  // class key with name and server path
    std::array<bool, 4> entries{};    // device entry with filter data
    bool cache = true;                // "RegistrationFilterData64/32"
};

struct SettingsSeed {
    uint32_t count = 1, enabled = 1, visible = 1;
    std::array<std::u16string, 4> names;  // empty: not written
};

// Removes the settings key, the cameras' class keys and device entries in
// both views, and an "Instance" key they leave empty.
void clear_camera_registry(RegistryStore& store);

// Clears the camera registry, then writes the seed.
void seed_registry(RegistryStore& store, const SettingsSeed& settings, const ViewSeed& bits64, const ViewSeed& bits32);

// Every key and value below the settings key, the cameras' class keys and
// the video input category in both views, one line each, sorted.
std::vector<std::string> registry_snapshot(RegistryStore& store);
// The same for the subtree of one key.
std::vector<std::string> registry_snapshot_of(RegistryStore& store, const std::u16string& root);

// A seed for both views and the settings. The default: one camera, enabled
// and visible, registered by a filter in both views.
struct Scenario {
    SettingsSeed settings;
    ViewSeed bits64{true, {true, false, false, false}, {true, false, false, false}};
    ViewSeed bits32{true, {true, false, false, false}, {true, false, false, false}};
};

void seed_registry(RegistryStore& store, const Scenario& scenario);

// Count 3, cameras 0 and 2 enabled, 0 and 1 visible: a sync shows camera 2
// and hides camera 1.
Scenario out_of_step();
// The default, but the 32-bit view has no device entry yet (its filter data
// is the cache): a change creates the "Instance" key and the entry below it.
Scenario no_32bit_entries();

using Change = std::function<uint32_t(InstanceAdmin&)>;

struct AdminChange {
    const char* what;
    Scenario scenario;
    Change change;
};

// Enable camera 2 with count 1 (no 32-bit entries yet), rename camera 0,
// sync (show and hide): between them every kind of journaled write.
const std::vector<AdminChange>& journaled_changes();

// For each write k of the change in turn: seeds its scenario, makes write
// k fail with 5 and expects the change to answer 5 with the registry
// byte-identical to before. Expects at least `min_writes` writes.
void expect_rollback_at_every_write(RegistryStore& store, AdminPlatform& platform, const AdminChange& change,
                                    uint32_t min_writes);

}  // namespace qz::admin::test
