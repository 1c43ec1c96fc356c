#pragma once
// The taskbar identity of window "main": four AppUserModel properties of
// its property store (RelaunchCommand, RelaunchIconResource,
// RelaunchDisplayNameResource, ID), set at creation, after each DPI change
// and on every retitle, and cleared when the window is destroyed by a
// subclass that owns that clean-up.
#include <windows.h>
#include <propsys.h>

#include <functional>
#include <string>

namespace qz::manager {

// The window's property store (SHGetPropertyStoreForWindow, or a test's
// own store); an HRESULT on failure.
using PropertyStoreSource = std::function<HRESULT(HWND, IPropertyStore**)>;

PropertyStoreSource shell_property_stores();

// Empty on success, else the error text; a failure clears what was set.
// `stores` must outlive the window: its clean-up subclass keeps using it.
std::string set_taskbar_identity(HWND window, const wchar_t* displayName, const PropertyStoreSource& stores);

// Sets properties 5, 2, 3 and 4 to empty; failures are ignored.
void clear_taskbar_identity(HWND window, const PropertyStoreSource& stores);

}  // namespace qz::manager
