#include "manager/win/release_content_visibility.h"

#include <commctrl.h>

#include <memory>

namespace qz::manager {

namespace {

struct VisibilityData {
    content::ReleaseContentState* state;
    std::function<void(bool)> visibility;
};

void set_installed(content::ReleaseContentState& state, bool installed) {
    if (auto m = state.lock()) (*m)->subclassInstalled = installed;
}

LRESULT CALLBACK release_content_visibility_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                                 DWORD_PTR ref) {
    auto* data = reinterpret_cast<VisibilityData*>(ref);
    const bool hidden =
        (msg == WM_SHOWWINDOW && wp == 0) || msg == WM_NCDESTROY || (msg == WM_SIZE && wp == SIZE_MINIMIZED);
    if (hidden) content::notify_release_content_hidden(*data->state);
    if (msg == WM_SIZE) data->visibility(wp != SIZE_MINIMIZED && IsWindowVisible(window));
    if (msg == WM_SHOWWINDOW) data->visibility(wp != 0 && !IsIconic(window));
    if (msg == WM_NCDESTROY) {
        set_installed(*data->state, false);
        RemoveWindowSubclass(window, release_content_visibility_proc, id);
        delete data;
    }
    return DefSubclassProc(window, msg, wp, lp);
}

}  // namespace

bool install_release_content_visibility(HWND window, content::ReleaseContentState& state,
                                        std::function<void(bool visible)> visibility) {
    auto data = std::make_unique<VisibilityData>(VisibilityData{&state, std::move(visibility)});
    const bool installed =
        window && SetWindowSubclass(window, release_content_visibility_proc, kReleaseContentSubclassId,
                                    reinterpret_cast<DWORD_PTR>(data.get())) != FALSE;
    if (installed) (void)data.release();  // freed by the subclass at WM_NCDESTROY
    set_installed(state, installed);
    return installed;
}

}  // namespace qz::manager
