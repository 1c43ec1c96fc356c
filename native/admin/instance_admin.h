#pragma once
// Camera instance administration: enables and disables cameras, renames
// them, and keeps their registration as capture devices (class keys and
// device entries, 64-bit view first, then the 32-bit view) in step with the
// enabled cameras. Every change is one RegistryTransaction: the first
// failing write rolls all of it back. Answers are Windows error codes
// (admin_codes.h). Pure (also in the host build) over its two seams.
//
// Locks, in this order: the administration mutex; the management gate of
// each camera whose settings change, ascending, each followed by its
// producer lease.
//
// The 32-bit view is handled only where a 32-bit filter is registered
// (camera 0's class key has a server path there and filter data can be
// found); elsewhere it is left as it is.
#include "native/admin/admin_platform.h"
#include "native/admin/registry_places.h"
#include "native/admin/registry_store.h"
#include "channel/settings/settings_values.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::admin {

enum class AdminOp : uint32_t { Enable = 0, Rename = 1, Sync = 2 };

// The settings as the administration reads them, through its store.
using AdminSettings = ResolvedSettings;
AdminSettings read_admin_settings(RegistryStore& store);

class InstanceAdmin {
public:
    InstanceAdmin(RegistryStore& store, AdminPlatform& platform, CameraClassTexts classes)
        : store_(store), platform_(platform), places_(std::move(classes)) {}

    // qz_admin's dispatch: op above 2, or Enable or Rename of a camera
    // above 3, or Rename without a name: kInvalidParameter.
    uint32_t run(uint32_t op, uint32_t camera, int32_t flag, const char16_t* name);

    uint32_t set_instance_enabled(uint32_t camera, bool enable);
    uint32_t sync_instances();
    uint32_t rename_instance(uint32_t camera, std::u16string_view name);

    // The filter data of a view: the first device entry's REG_BINARY
    // "FilterData" of 1..65536 bytes, else the settings key's cache under
    // the same rule (kInvalidData for one of another form).
    uint32_t read_filter_data(RegistryView view, std::vector<uint8_t>& out);

private:
    // A view's filter registration: the module path, the filter data, and
    // whether the view is left alone (only the 32-bit view can be).
    struct ViewFilter {
        std::u16string path;
        uint32_t dataResult = 0;
        std::vector<uint8_t> data;
        bool skipped = false;
    };
    ViewFilter read_view_filter(RegistryView view);

    uint32_t apply_instance_configuration(const AdminSettings& current, uint32_t enabled, uint32_t count,
                                          uint32_t visible);
    // The filter module's path in a view: camera 0's server default value.
    std::u16string filter_path(RegistryView view);

    RegistryStore& store_;
    AdminPlatform& platform_;
    RegistryPlaces places_;
};

}  // namespace qz::admin
