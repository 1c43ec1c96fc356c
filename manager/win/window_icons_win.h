#pragma once
// `apply_window_icons`: the executable's icon group 32512 at the small and
// big icon sizes of the window's dpi, set on the window and kept in
// `WindowIcons`; for window "main" also its taskbar identity.
#include "manager/core/window_icons.h"
#include "manager/win/taskbar_identity.h"

#include <windows.h>

#include <string>

namespace qz::manager {

struct IconPolicy {
    using Icon = HICON;
    static void destroy(HICON icon) { DestroyIcon(icon); }
};
using WinWindowIcons = WindowIcons<IconPolicy>;

// The small and big icon sizes at `dpi` (below 97 counts as 96).
SIZE icon_sizes(unsigned dpi);

// Empty on success, else the error text (a Windows error code or a text).
std::string apply_window_icons(HWND window, const std::string& label, WinWindowIcons& icons,
                               const PropertyStoreSource& stores);

}  // namespace qz::manager
