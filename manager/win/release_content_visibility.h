#pragma once
// The visibility subclass of window "main" (`release_content_visibility_proc`,
// subclass id 53708): hiding, minimising or destroying the window closes
// release content's session and pending open, and every size or show
// change tells the page "release-content-visibility". Installed by a task
// on the UI thread; the state's subclass flag says whether it is in place.
#include "manager/release_content/session/release_content_state.h"

#include <windows.h>

#include <functional>

namespace qz::manager {

inline constexpr UINT_PTR kReleaseContentSubclassId = 53708;

// Installs the subclass on `window` and sets the state's flag to whether
// that worked. `visibility` sends the event with its "visible" value.
bool install_release_content_visibility(HWND window, content::ReleaseContentState& state,
                                        std::function<void(bool visible)> visibility);

}  // namespace qz::manager
