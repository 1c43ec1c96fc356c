#pragma once
// The notification-area icon with its two-item menu ("open", "exit").
// Owns a hidden top-level window (the icon's callback window, which also
// hears "TaskbarCreated" and adds the icon again), the icon image and the
// menu. The menu opens on a right or a left click.
#include "manager/core/shell_commands.h"

#include <windows.h>

#include <functional>
#include <string>

namespace qz::manager {

class TrayIcon {
public:
    enum class Item { Open = 1, Exit = 2 };
    using ItemChosen = std::function<void(Item)>;

    TrayIcon() = default;
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The embedded 32 x 32 PNG as the image; empty on success, else the
    // error text.
    std::string create(const TrayTexts& texts, ItemChosen chosen);
    // The texts of both items (SetMenuItemInfoW) and the tooltip
    // (NIM_MODIFY); empty on success, else the error text.
    std::string set_texts(const TrayTexts& texts);

    HWND window() const { return window_; }

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    bool add();
    void show_menu();

    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HICON image_ = nullptr;
    UINT taskbarCreated_ = 0;
    std::wstring tooltip_;
    ItemChosen chosen_;
};

}  // namespace qz::manager
