#pragma once
// The manager's window classes and the object behind each window: the
// object passed to CreateWindowExW as its creation parameter is kept in
// the window's user data from WM_NCCREATE on.
#include <windows.h>

namespace qz::manager {

// Registers `name` for this module (a second registration is harmless).
void register_window_class(const wchar_t* name, WNDPROC proc, HCURSOR cursor = nullptr, HBRUSH background = nullptr);

// In a window procedure: the window's object, null before WM_NCCREATE.
template <class T>
T* window_object(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* object = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        return object;
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace qz::manager
