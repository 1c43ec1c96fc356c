#include "native/admin/instance_admin.h"

#include "native/admin/admin_codes.h"
#include "native/admin/registry_transaction.h"
#include "channel/settings/display_name.h"
#include "channel/settings/settings_values.h"

#include <algorithm>

namespace qz::admin {
namespace {

constexpr size_t kMaxFilterDataBytes = 65536;
constexpr size_t kMaxSettingsStringBytes = 65536;

uint32_t bit(uint32_t camera) { return 1u << camera; }

// kDone with `found` set when the key exists; another failure than "not
// found" is returned.
uint32_t probe_key(RegistryStore& store, std::u16string_view key, bool& found) {
    // A missing key is an ordinary answer here, so callers can tell "absent" from a registry that
    // could not be read.
    const uint32_t r = store.key_exists(key);
    found = r == kDone;
    return r == kFileNotFound ? kDone : r;
}

// A REG_BINARY of 1..65536 bytes, or kInvalidData.
uint32_t filter_data_of(RegistryStore& store, std::u16string_view key, std::u16string_view name,
                        std::vector<uint8_t>& out) {
    RegistryValue value;
    const uint32_t r = store.read_value(key, name, value);
    if (r != kDone) return r;
    // `out` is assigned only after this check, so a refused value leaves the caller's buffer as it
    // was.
    if (value.type != kRegBinary || value.data.empty() || value.data.size() > kMaxFilterDataBytes) return kInvalidData;
    out = std::move(value.data);
    return kDone;
}

}  // namespace

AdminSettings read_admin_settings(RegistryStore& store) {
    return resolve_settings(
        [&](std::u16string_view name) -> std::optional<uint32_t> {
            RegistryValue value;
            // Any failed read counts as an absent value, and so does one that is not a 4-byte
            // REG_DWORD; resolve_settings decides what applies then.
            if (store.read_value(kSettingsPath, name, value) != kDone) return std::nullopt;
            return dword_of(value);
        },
        [&](std::u16string_view name) {
            RegistryValue value;
            // An oversized string is treated like an unreadable one and becomes empty, as does a
            // value that is not REG_SZ.
            if (store.read_value(kSettingsPath, name, value) != kDone || value.data.size() > kMaxSettingsStringBytes)
                return std::u16string();
            return sz_of(value).value_or(u"");
        });
}

uint32_t InstanceAdmin::run(uint32_t op, uint32_t camera, int32_t flag, const char16_t* name) {
    switch (static_cast<AdminOp>(op)) {
        case AdminOp::Enable:
            return camera < kMaxInstances ? set_instance_enabled(camera, flag != 0) : kInvalidParameter;
        case AdminOp::Rename: return camera < kMaxInstances && name ? rename_instance(camera, name) : kInvalidParameter;
        case AdminOp::Sync: return sync_instances();
    }
    return kInvalidParameter;
}

uint32_t InstanceAdmin::read_filter_data(RegistryView view, std::vector<uint8_t>& out) {
    // A missing or malformed entry does not end the search; the next camera's entry is tried. Only
    // the result of the cache read below is ever reported as a failure.
    for (uint32_t camera = 0; camera < kMaxInstances; ++camera)
        if (filter_data_of(store_, places_.device_entry(view, camera), u"FilterData", out) == kDone) return kDone;
    return filter_data_of(store_, kSettingsPath, RegistryPlaces::filter_data_cache(view), out);
}

std::u16string InstanceAdmin::filter_path(RegistryView view) {
    RegistryValue value;
    // An unreadable value, one that is not REG_SZ and an empty text all end up as the empty path,
    // which callers take as "no filter registered".
    if (store_.read_value(places_.server_key(view, 0), u"", value) != kDone) return {};
    return sz_of(value).value_or(u"");
}

InstanceAdmin::ViewFilter InstanceAdmin::read_view_filter(RegistryView view) {
    ViewFilter filter;
    filter.path = filter_path(view);
    filter.dataResult = read_filter_data(view, filter.data);
    // Without a 32-bit filter (no server path) the 32-bit view is not a
    // place to register cameras in. A registered one whose filter data is
    // found nowhere fails the change: 32-bit applications would not see it.
    filter.skipped = view == RegistryView::Bits32 && filter.path.empty();
    return filter;
}

uint32_t InstanceAdmin::set_instance_enabled(uint32_t camera, bool enable) {
    // Repeated from run because this method is public, and a shift by 32 or more in bit() would be
    // undefined.
    if (camera >= kMaxInstances) return kInvalidParameter;
    const AdminPlatform::HoldPtr administration = platform_.take_administration();
    if (!administration) return kBusy;
    // Read under the lock, so that another administration cannot change the settings between this
    // read and the writes based on it.
    const AdminSettings current = read_admin_settings(store_);
    if (instance_enabled(current.instanceCount, current.enabledMask, camera) == enable) return kDone;
    const uint32_t enabled = enable ? current.enabledMask | bit(camera) : current.enabledMask & ~bit(camera);
    // The count only grows, and disabling keeps it. With count 1 and mask 0001, enabling camera 2
    // gives mask 0101 and count 3: cameras 1 and 2 both get class keys, but only camera 2 gets a
    // device entry.
    return apply_instance_configuration(current, enabled, std::max(current.instanceCount, camera + 1), enabled);
}

uint32_t InstanceAdmin::sync_instances() {
    const AdminPlatform::HoldPtr administration = platform_.take_administration();
    if (!administration) return kBusy;
    const AdminSettings current = read_admin_settings(store_);
    // Sync brings the device entries in line with the enabled mask: enabled 0011 with visible 0001
    // adds camera 1's entry, and equal masks need no write.
    if (current.visibleMask == current.enabledMask) return kDone;
    return apply_instance_configuration(current, current.enabledMask, current.instanceCount, current.enabledMask);
}

uint32_t InstanceAdmin::apply_instance_configuration(const AdminSettings& current, uint32_t enabled, uint32_t count,
                                                     uint32_t visible) {
    if (enabled > 15 || count < 1 || count > kMaxInstances || (enabled >> count) != 0) return kInvalidParameter;

    // Leases are declared after the gates: they are released first.
    std::vector<AdminPlatform::HoldPtr> gates, leases;
    const uint32_t changed = (current.enabledMask ^ enabled) | (current.visibleMask ^ visible);
    for (uint32_t j = 0; j < kMaxInstances; ++j) {
        if (!(changed & bit(j))) continue;
        gates.push_back(platform_.take_management_gate(j));
        if (!gates.back()) return kBusy;
        leases.push_back(platform_.take_producer_lease(j));
        if (!leases.back()) return kBusy;
        if (!(visible & bit(j)) && platform_.camera_in_use(j)) return kBusy;
    }

    RegistryTransaction tx(store_);  // rolled back on every early return
    const uint32_t shown_or_hidden = current.visibleMask ^ visible;
    for (RegistryView view : kViews) {
        const ViewFilter filter = read_view_filter(view);
        if (filter.skipped) continue;
        if (filter.path.empty()) return kNotFound;
        if (filter.dataResult != kDone) return filter.dataResult;
        if (uint32_t r =
                tx.set_value(kSettingsPath, RegistryPlaces::filter_data_cache(view), binary_value(filter.data)))
            return r;

        for (uint32_t i = current.instanceCount; i < count; ++i) {  // the cameras being added
            bool class_found = false, entry_found = false;
            if (uint32_t r = probe_key(store_, places_.class_key(view, i), class_found)) return r;
            if (uint32_t r = probe_key(store_, places_.device_entry(view, i), entry_found)) return r;
            if (class_found || entry_found) return kAlreadyExists;
            if (uint32_t r = tx.set_value(places_.class_key(view, i), u"", sz_value(current.displayNames[i]))) return r;
            if (uint32_t r = tx.set_value(places_.server_key(view, i), u"", sz_value(filter.path))) return r;
            if (uint32_t r = tx.set_value(places_.server_key(view, i), u"ThreadingModel", sz_value(u"Both"))) return r;
        }

        for (uint32_t k = 0; k < count; ++k) {
            if (!(shown_or_hidden & bit(k))) continue;
            const std::u16string entry = places_.device_entry(view, k);
            if (visible & bit(k)) {
                if (uint32_t r = tx.set_value(entry, u"CLSID", sz_value(places_.class_text(k)))) return r;
                if (uint32_t r = tx.set_value(entry, u"FriendlyName", sz_value(current.displayNames[k]))) return r;
                if (uint32_t r = tx.set_value(entry, u"FilterData", binary_value(filter.data))) return r;
            } else if (uint32_t r = tx.delete_key(entry)) {
                return r;
            }
        }
    }
    if (uint32_t r = tx.set_value(kSettingsPath, u"InstanceCount", dword_value(count))) return r;
    if (uint32_t r = tx.set_value(kSettingsPath, u"EnabledMask", dword_value(enabled))) return r;
    if (uint32_t r = tx.set_value(kSettingsPath, u"VisibleMask", dword_value(visible))) return r;
    tx.commit();
    return kDone;
}

uint32_t InstanceAdmin::rename_instance(uint32_t camera, std::u16string_view name) {
    const AdminPlatform::HoldPtr administration = platform_.take_administration();
    if (!administration) return kBusy;
    const AdminSettings current = read_admin_settings(store_);
    if (camera >= current.instanceCount || !validate_display_name(name)) return kInvalidParameter;

    const AdminPlatform::HoldPtr gate = platform_.take_management_gate(camera);
    if (!gate) return kBusy;
    const AdminPlatform::HoldPtr lease = platform_.take_producer_lease(camera);
    if (!lease || platform_.camera_in_use(camera)) return kBusy;

    for (uint32_t j = 0; j < kMaxInstances; ++j)
        if (j != camera && platform_.same_name(name, current.displayNames[j])) return kDupName;

    const bool visible = (current.visibleMask & bit(camera)) != 0;
    std::vector<RegistryView> views;
    for (RegistryView view : kViews) {
        if (read_view_filter(view).skipped) continue;
        bool class_found = false, entry_found = false;
        if (uint32_t r = probe_key(store_, places_.class_key(view, camera), class_found)) return r;
        if (visible)
            if (uint32_t r = probe_key(store_, places_.device_entry(view, camera), entry_found)) return r;
        if (!class_found || (visible && !entry_found)) return kNotFound;
        views.push_back(view);
    }

    RegistryTransaction tx(store_);
    for (RegistryView view : views) {
        if (uint32_t r = tx.set_value(places_.class_key(view, camera), u"", sz_value(name))) return r;
        if (visible)
            if (uint32_t r = tx.set_value(places_.device_entry(view, camera), u"FriendlyName", sz_value(name)))
                return r;
    }
    if (uint32_t r = tx.set_value(kSettingsPath, display_name_value(camera), sz_value(name))) return r;
    tx.commit();
    return kDone;
}

}  // namespace qz::admin
