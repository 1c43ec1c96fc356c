/*
 * Builds the registry paths and value names for a camera in either view, purely from text and
 * without touching the registry.
 */
#include "native/admin/registry_places.h"

namespace qz::admin {

std::u16string RegistryPlaces::clsid_root(RegistryView view) {
    return view == RegistryView::Bits64 ? u"SOFTWARE\\Classes\\CLSID\\" : u"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\";
}

std::u16string RegistryPlaces::class_key(RegistryView view, uint32_t camera) const {
    // The array access is unchecked, so the camera must be 0..3; the root already ends in a
    // backslash.
    return clsid_root(view) + classes_.cameras[camera];
}

std::u16string RegistryPlaces::server_key(RegistryView view, uint32_t camera) const {
    return class_key(view, camera) + u"\\InprocServer32";
}

std::u16string RegistryPlaces::device_entry(RegistryView view, uint32_t camera) const {
    // The subkey is named by the camera's class identifier, so a camera has at most one entry per
    // view.
    return clsid_root(view) + classes_.videoInputCategory + u"\\Instance\\" + classes_.cameras[camera];
}

const char16_t* RegistryPlaces::filter_data_cache(RegistryView view) {
    return view == RegistryView::Bits64 ? u"RegistrationFilterData64" : u"RegistrationFilterData32";
}

}  // namespace qz::admin
