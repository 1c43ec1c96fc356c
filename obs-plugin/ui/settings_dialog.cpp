/*
 * Runs a modal dialog whose state lives in the model, with the controls as a mere view of it. A
 * user's change arrives as WM_COMMAND, goes to the model in on_command, and comes back to the
 * controls through sync, which ends in a new layout. Independently, a timer polls the output,
 * passes its running state to the model as the lock, and updates the status line and button. The
 * controls have to exist before the first sync, and sync comes before the first status refresh,
 * which updates the list controls only when the lock changes.
 */
#include "obs-plugin/ui/settings_dialog.h"

#include "channel/win32/module_path.h"
#include "channel/win32/utf8.h"
#include "obs-plugin/ui/settings_control_ids.h"

#include <commctrl.h>

#include <algorithm>

namespace {

using Id = SettingsControlId;

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 250;
// Logical pixels (96 DPI).
constexpr int kWidth = 480;            // the dialog's client width
constexpr int kMargin = 20;            // around the content
constexpr int kGroupSpacing = 16;      // between groups
constexpr int kItemSpacing = 8;        // inside a group
constexpr int kColumnSpacing = 16;     // between the two camera columns
constexpr int kComboListHeight = 240;  // a combo box's open list
constexpr int kButtonHeight = 26;
constexpr int kMinButtonWidth = 88;
constexpr int kMinHeight = 280;     // the smallest height the work area may leave
constexpr int kScreenReserve = 80;  // kept free of the work area's height

// Set at WM_INITDIALOG and cleared at WM_DESTROY, so shown() never hands out the handle of a
// dialog that has finished closing.
HWND g_shown = nullptr;

std::wstring text_of(HWND window) {
    // One extra character makes room for the terminator that GetWindowTextW writes; its return
    // value leaves the terminator out, so the resize trims it again.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Whether the text changed.
bool set_text(HWND window, const std::wstring& text) {
    // Skipping equal text spares a repaint on every timer tick, and the result tells
    // refresh_status whether a new layout is needed.
    if (text_of(window) == text) return false;
    SetWindowTextW(window, text.c_str());
    return true;
}

// The height `text` takes in `width` with the dialog's font, wrapped at
// words.
int text_height(HDC dc, const std::wstring& text, int width) {
    RECT r{0, 0, width, 0};
    // An empty text is measured as one space, so it still takes the height of a line and the
    // controls below don't jump when it gets filled. DT_CALCRECT measures without drawing and
    // extends the rectangle's bottom.
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return r.bottom;
}

int text_width(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// `text` cut at the right to fit `width`, with an ellipsis; a surrogate
// pair is never split.
std::wstring elide(HDC dc, const std::wstring& text, int width) {
    if (text_width(dc, text) <= width) return text;
    // Binary search for the longest prefix that fits together with the ellipsis. The middle is
    // rounded up so that the range shrinks in both branches: with low 3 and high 4, mid is 4,
    // giving either low 4 or high 3. Rounded down, mid would stay 3 and the loop could spin
    // forever. If not even one character fits, low ends at 0 and the ellipsis stands alone.
    size_t low = 0, high = text.size();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (text_width(dc, text.substr(0, mid) + L"\u2026") <= width)
            low = mid;
        else
            high = mid - 1;
    }
    // A cut right after a high surrogate would leave half a character, so that half is dropped
    // too.
    if (low > 0 && IS_HIGH_SURROGATE(text[low - 1])) --low;
    return text.substr(0, low) + L"\u2026";
}

// The work area of the monitor `window` is on.
RECT work_area(HWND window) {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in; the primary monitor's work area is then
    // the fallback.
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcWork;
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

// An in-memory template for a dialog without controls: they are made at
// WM_INITDIALOG, their size then known.
struct alignas(4) DialogTemplate {
    // The size here is in dialog units and is provisional: layout() replaces it with pixels during
    // WM_INITDIALOG. Windows reads the three zero words right behind the header as no menu, the
    // default dialog class and an empty title, so they have to follow it directly.
    DLGTEMPLATE header{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 0, 320, 240};
    WORD menu = 0, windowClass = 0, title = 0;
};

}  // namespace

OutputSettingsDialog::OutputSettingsDialog(SettingsDialogModel& model, Services services, TextLookup text)
    : model_(model), services_(std::move(services)), text_(std::move(text)) {}

HWND OutputSettingsDialog::shown() { return g_shown; }

// Blocks in a nested message loop until on_command calls EndDialog. Cancel and a failure to create
// the dialog (-1) both give false, so the caller sees true just for Save.
bool OutputSettingsDialog::run(HWND owner) {
    static const DialogTemplate kTemplate;
    HINSTANCE instance = qz::module_at(reinterpret_cast<const void*>(&OutputSettingsDialog::dialog_proc));
    const INT_PTR result =
        DialogBoxIndirectParamW(instance, &kTemplate.header, owner, dialog_proc, reinterpret_cast<LPARAM>(this));
    return result == IDOK;
}

INT_PTR CALLBACK OutputSettingsDialog::dialog_proc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    // Windows sends some messages before WM_INITDIALOG, when DWLP_USER is still zero. `self` is
    // null then, which is why the timer and command cases test it.
    auto* self = reinterpret_cast<OutputSettingsDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            self = reinterpret_cast<OutputSettingsDialog*>(l);
            // Stored before any control is made, because creating and filling controls can send
            // messages back into this procedure.
            SetWindowLongPtrW(dialog, DWLP_USER, l);
            self->dialog_ = dialog;
            g_shown = dialog;
            self->create_controls();
            self->sync(true);
            self->refresh_status();
            SetTimer(dialog, kRefreshTimer, kRefreshMs, nullptr);
            SetFocus(self->item(Id::OutputType));
            // FALSE keeps the dialog manager from moving the focus to the first tab stop by
            // itself.
            return FALSE;  // the focus is set
        case WM_TIMER:
            if (self && w == kRefreshTimer) self->refresh_status();
            return TRUE;
        case WM_COMMAND:
            if (self) self->on_command(LOWORD(w), HIWORD(w));
            return TRUE;
        case WM_DESTROY:
            KillTimer(dialog, kRefreshTimer);
            if (g_shown == dialog) g_shown = nullptr;
            return FALSE;
        default: return FALSE;
    }
}

HWND OutputSettingsDialog::add(const wchar_t* window_class, int id, DWORD style, const std::string& text) {
    // The position and size are placeholders, since layout() places each control once its text can
    // be measured. The id travels in the menu parameter, as Windows expects for child windows, and
    // item() finds the control by it.
    HWND control = CreateWindowExW(0, window_class, qz::to_wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                                   scale(kMinButtonWidth), scale(kButtonHeight), dialog_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    // A new control starts with the system font. It keeps using the handle it is given, so font_
    // has to live as long as the controls do.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return control;
}

void OutputSettingsDialog::create_controls() {
    dpi_ = static_cast<int>(GetDpiForWindow(dialog_));
    // 96 makes scale() return its argument unchanged; at 144 DPI a margin of 20 becomes 30.
    if (dpi_ <= 0) dpi_ = 96;
    // The system's message font at its size, in a face that holds Chinese
    // as well as Latin text.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    wcscpy_s(font.lfFaceName, L"Microsoft YaHei UI");
    font_.reset(CreateFontIndirectW(&font));
    // Comes before the controls, because ToolTips::set does nothing until its window exists.
    tips_.create(dialog_, scale(kWidth - 2 * kMargin));
    SetWindowTextW(dialog_, qz::to_wide(text_("Settings.Title")).c_str());

    constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
    // CBS_SORT is left out on purpose of order: list positions are exchanged with the model as
    // indexes, so items have to stay in the order they were added.
    constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    add(L"STATIC", Id::OutputTypeLabel, kLabel, text_("Settings.OutputType"));
    HWND type = add(L"COMBOBOX", Id::OutputType, kCombo | WS_GROUP);
    // The order has to match the values of OutputType, which sync() casts to a list position and
    // on_command() casts back.
    for (const char* key : {"Output.Program", "Output.Preview", "Output.Scene", "Output.Source"})
        SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(qz::to_wide(text_(key)).c_str()));
    add(L"STATIC", Id::SourceLabel, kLabel, text_("Settings.OutputSelection"));
    add(L"COMBOBOX", Id::Source, kCombo);
    // Without SS_NOTIFY a static control lets the mouse pass through to the dialog, and the tool
    // bound to its window would not see the pointer.
    tips_.set(add(L"STATIC", Id::SourceHint, kLabel | SS_NOTIFY), qz::to_wide(text_("Settings.SourceDetails")));

    add(L"STATIC", Id::TransportLabel, kLabel, text_("Settings.Transport"));
    HWND transport = add(L"COMBOBOX", Id::Transport, kCombo);
    for (const OutputFormatChoice& f : model_.formats())
        SendMessageW(transport, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(qz::to_wide(f.label).c_str()));

    add(L"STATIC", Id::TargetsLabel, kLabel, text_("Settings.Instance"));
    for (size_t i = 0; i < model_.target_count(); ++i) {
        add(L"BUTTON", Id::FirstTarget + static_cast<int>(i), BS_AUTOCHECKBOX | WS_TABSTOP);
        // The boxes are created without a caption. layout() derives it from this full text each
        // time, so an elided caption is never shortened a second time.
        targetTexts_.push_back(qz::to_wide(model_.target(i).text));
    }
    add(L"STATIC", Id::TargetsHint, kLabel);
    add(L"BUTTON", Id::AutoStart, BS_AUTOCHECKBOX | WS_TABSTOP, text_("Settings.AutoStart"));

    tips_.set(add(L"STATIC", Id::Status, kLabel | SS_NOTIFY), L"");
    add(L"BUTTON", Id::StartStop, BS_PUSHBUTTON | WS_TABSTOP);
    add(L"BUTTON", Id::Save, BS_DEFPUSHBUTTON | WS_TABSTOP, text_("Settings.Save"));
    add(L"BUTTON", Id::Cancel, BS_PUSHBUTTON | WS_TABSTOP, text_("Settings.Cancel"));
}

void OutputSettingsDialog::fill_sources() {
    HWND combo = item(Id::Source);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const SourceItem& s : model_.sources().items)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(qz::to_wide(s.text).c_str()));
}

// Setting a selection or a check mark by message sends no CBN_SELCHANGE or BN_CLICKED, so writing
// the model into the controls does not loop back into on_command(). `refill` is for a change of
// output type, which replaces the source list; other changes keep the items.
void OutputSettingsDialog::sync(bool refill) {
    const bool locked = model_.locked();
    HWND type = item(Id::OutputType);
    SendMessageW(type, CB_SETCURSEL, static_cast<WPARAM>(model_.type()), 0);
    EnableWindow(type, !locked);

    const SourceList& sources = model_.sources();
    if (refill) fill_sources();
    HWND source = item(Id::Source);
    SendMessageW(source, CB_SETCURSEL, sources.current, 0);
    EnableWindow(source, sources.enabled);
    // The hint below the combo box stays visible for every output type; layout() leaves out the
    // room of the two hidden controls. SW_SHOWNA shows without activating.
    for (int id : {static_cast<int>(Id::SourceLabel), static_cast<int>(Id::Source)})
        ShowWindow(item(id), sources.visible ? SW_SHOWNA : SW_HIDE);
    set_text(item(Id::SourceHint), qz::to_wide(model_.source_hint()));

    HWND transport = item(Id::Transport);
    SendMessageW(transport, CB_SETCURSEL, model_.transport_item(), 0);
    EnableWindow(transport, !locked);
    tips_.set(transport, qz::to_wide(model_.transport_tooltip()));

    for (size_t i = 0; i < model_.target_count(); ++i) {
        const TargetEntry e = model_.target(i);
        HWND box = item(Id::FirstTarget + static_cast<int>(i));
        SendMessageW(box, BM_SETCHECK, e.checked ? BST_CHECKED : BST_UNCHECKED, 0);
        EnableWindow(box, e.enabled);
        tips_.set(box, qz::to_wide(e.tooltip));
    }
    set_text(item(Id::TargetsHint), qz::to_wide(model_.targets_hint()));
    SendMessageW(item(Id::AutoStart), BM_SETCHECK, model_.auto_start() ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(item(Id::Save), model_.save_enabled());
    // Hidden controls and hints that wrap differently change the heights, so everything is placed
    // again.
    layout();
}

void OutputSettingsDialog::refresh_status() {
    const OutputState state = services_.poll();
    // A change of the running state can come from outside the dialog, for instance a hotkey. The
    // controls are synced just on the change; doing it on each tick would reset the combo boxes
    // while the user has one open.
    if (state.active != model_.locked()) {
        model_.set_locked(state.active);
        sync(false);
    }
    const ControlStatus status = control_status(state, text_);
    tips_.set(item(Id::Status), qz::to_wide(status.statusTip));
    const bool status_changed = set_text(item(Id::Status), qz::to_wide(status.status));
    // set_text stands first so that it runs in any case. With status_changed in front, a changed
    // status would short-circuit the expression and leave the old button text.
    if (set_text(item(Id::StartStop), qz::to_wide(status.button)) || status_changed) layout();
}

void OutputSettingsDialog::on_command(int id, int code) {
    // With nothing selected CB_GETCURSEL gives -1, which becomes the largest size_t.
    const auto selection = [&] { return static_cast<size_t>(SendMessageW(item(id), CB_GETCURSEL, 0, 0)); };
    const bool clicked = code == BN_CLICKED;
    if (id == Id::OutputType && code == CBN_SELCHANGE) {
        // The clamp to 3, the last output type, keeps the cast within the enum even for that
        // value. A new type has its own source list, hence the refill.
        model_.choose_type(static_cast<OutputType>(std::min<size_t>(selection(), 3)));
        sync(true);
    } else if (id == Id::Source && code == CBN_SELCHANGE) {
        model_.choose_source(selection());
        sync(false);
    } else if (id == Id::Transport && code == CBN_SELCHANGE) {
        model_.choose_transport(selection());
        sync(false);
    } else if (id >= Id::FirstTarget && id < Id::FirstTarget + static_cast<int>(model_.target_count()) && clicked) {
        // The position is the distance from the first id: with two cameras, ids 1011 and 1012 give
        // 0 and 1, and 1013 does not reach this branch.
        model_.check_target(static_cast<size_t>(id - Id::FirstTarget),
                            SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED);
        sync(false);
    } else if (id == Id::AutoStart && clicked) {
        model_.set_auto_start(SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED);
    } else if (id == Id::StartStop && clicked) {
        // Polls afresh instead of using the state of the last tick, which may be 250 ms old; the
        // refresh then shows the result without waiting for the timer.
        services_.setOutputActive(!services_.poll().active);
        refresh_status();
    } else if (id == Id::Save && model_.save_enabled()) {
        // The notification code is not checked here or for Cancel, because Enter, Escape and the
        // close box reach the dialog as these ids too. Thus the model is asked again whether
        // saving is allowed.
        EndDialog(dialog_, IDOK);
    } else if (id == Id::Cancel) {
        EndDialog(dialog_, IDCANCEL);
    }
}

// Walks down the dialog with `y` as the top of the next control. place() puts a control at `y` and
// returns its height without advancing, so controls can share a row; the label and combo helpers
// add the height themselves. The final `y` is the client height.
void OutputSettingsDialog::layout() {
    const qz::WindowDc dc = qz::window_dc(dialog_);
    // Measuring needs the controls' own font in the device context, whose default font has other
    // widths. The selection is declared after the context, so it is undone before the context is
    // released.
    const qz::ObjectSelection font = qz::select_object(dc.get().dc, font_.get());
    HDC hdc = dc.get().dc;
    TEXTMETRICW metrics{};
    GetTextMetricsW(hdc, &metrics);
    const int x = scale(kMargin), width = scale(kWidth - 2 * kMargin);
    const int item_gap = scale(kItemSpacing), group_gap = scale(kGroupSpacing);
    const int button_height = std::max(scale(kButtonHeight), static_cast<int>(metrics.tmHeight) + scale(8));
    const int check_height = std::max(static_cast<int>(metrics.tmHeight), GetSystemMetrics(SM_CYMENUCHECK)) + scale(6);
    int y = scale(kMargin);

    auto place = [&](int id, int left, int w, int h, int placed_height = 0) {
        HWND control = item(id);
        // `placed_height` lets the window be given another height than the one the rows are
        // counted with. The tool tip's rectangle does not follow by itself, so it is updated after
        // each move.
        SetWindowPos(control, nullptr, left, y, w, placed_height ? placed_height : h, SWP_NOZORDER | SWP_NOACTIVATE);
        tips_.moved(control);
        return h;
    };
    auto label = [&](int id) { y += place(id, x, width, text_height(hdc, text_of(item(id)), width)); };
    auto combo = [&](int id) {
        RECT r{};
        // For a combo box the height given to SetWindowPos includes the open list, while
        // GetWindowRect reports the closed box. So the window gets the list height, but `y` moves
        // on by just the closed height.
        GetWindowRect(item(id), &r);  // the closed box's height
        y += place(id, x, width, r.bottom - r.top, scale(kComboListHeight));
    };

    label(Id::OutputTypeLabel);
    y += item_gap;
    combo(Id::OutputType);
    y += item_gap;
    if (model_.sources().visible) {
        label(Id::SourceLabel);
        y += item_gap;
        combo(Id::Source);
        y += item_gap;
    }
    label(Id::SourceHint);
    y += group_gap;
    label(Id::TransportLabel);
    y += item_gap;
    combo(Id::Transport);
    y += group_gap;
    label(Id::TargetsLabel);
    y += item_gap;
    // Two columns; a text too long for its column is elided, whole in its
    // tool tip.
    const int column = (width - scale(kColumnSpacing)) / 2;
    // At 96 DPI the content is 440 wide and a column (440 - 16) / 2 = 212; the check mark and 6
    // more pixels are taken off for the text.
    const int text_room = column - GetSystemMetrics(SM_CXMENUCHECK) - scale(6);
    for (size_t i = 0; i < targetTexts_.size(); ++i) {
        const int id = Id::FirstTarget + static_cast<int>(i);
        set_text(item(id), elide(hdc, targetTexts_[i], text_room));
        place(id, x + static_cast<int>(i % 2) * (column + scale(kColumnSpacing)), column, check_height);
        // A row ends after its right column or after the last camera. With three cameras, `y`
        // advances after indexes 1 and 2, so the odd one gets a row of its own.
        if (i % 2 == 1 || i + 1 == targetTexts_.size()) y += check_height + item_gap;
    }
    label(Id::TargetsHint);
    y += group_gap;
    y += place(Id::AutoStart, x, width, check_height);
    y += group_gap;

    // The button is measured first because its text changes with the state; the status line wraps
    // in the width that is left.
    const std::wstring button_text = text_of(item(Id::StartStop));
    const int button_width = std::max(scale(kMinButtonWidth), text_width(hdc, button_text) + scale(24));
    const int status_width = width - button_width - item_gap;
    const int status_height = text_height(hdc, text_of(item(Id::Status)), status_width);
    const int row = std::max(status_height, button_height);
    const int row_top = y;
    // Both are centred in the taller one's height: a status of 48 beside a button of 26 makes a
    // row of 48, with the button 11 lower.
    y += (row - status_height) / 2;
    place(Id::Status, x, status_width, status_height);
    y = row_top + (row - button_height) / 2;
    place(Id::StartStop, x + status_width + item_gap, button_width, button_height);
    y = row_top + row + group_gap;

    int right = x + width;
    // Placed from the right edge inwards, so Cancel ends up rightmost and Save to its left.
    for (int id : {static_cast<int>(Id::Cancel), static_cast<int>(Id::Save)}) {
        const int w = std::max(scale(kMinButtonWidth), text_width(hdc, text_of(item(id))) + scale(24));
        right -= w;
        place(id, right, w, button_height);
        right -= item_gap;
    }
    y += button_height + scale(kMargin);

    // The window around that client area, no taller than the work area
    // allows.
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_STYLE));
    const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_EXSTYLE));
    RECT frame{0, 0, scale(kWidth), y};
    // Grows the client rectangle by the borders and the caption. Its left and top turn negative,
    // so the size is taken as a difference.
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    const RECT area = work_area(GetWindow(dialog_, GW_OWNER) ? GetWindow(dialog_, GW_OWNER) : dialog_);
    // At 96 DPI a work area 1040 high allows 960; one 300 high would leave 220, so the minimum of
    // 280 applies.
    const int limit = std::max(scale(kMinHeight), static_cast<int>(area.bottom - area.top) - scale(kScreenReserve));
    const int w = frame.right - frame.left, h = std::min<int>(frame.bottom - frame.top, limit);
    // Centred at the first layout only. Later ones change just the size, so the dialog stays where
    // the user has dragged it.
    if (!placed_) {
        placed_ = true;
        SetWindowPos(dialog_, nullptr, area.left + (area.right - area.left - w) / 2,
                     area.top + (area.bottom - area.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowPos(dialog_, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
}
