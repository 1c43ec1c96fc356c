/*
 * Finds a dialog by its title from a background thread, fills its first edit box when a name is
 * given, posts a button command, and cancels the dialog if it stays open. The worker is the
 * constructor's lambda; it leaves its outcome in two atomic flags, which the accessors read after
 * joining it.
 */
#include "testkit/dialog_presser.h"

namespace testkit {
namespace {

BOOL CALLBACK type_into_first_edit(HWND child, LPARAM text) {
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    if (_wcsicmp(cls, L"Edit") != 0) return TRUE;
    SetWindowTextW(child, reinterpret_cast<const wchar_t*>(text));
    return FALSE;
}

}  // namespace

// thread_ is declared after both flags, so they are initialised before the lambda can run.
DialogPresser::DialogPresser(std::wstring title, int button, DWORD ms, std::wstring name)
    : thread_([this, title = std::move(title), button, ms, name = std::move(name)] {
          const ULONGLONG end = GetTickCount64() + ms;
          HWND dialog = nullptr;
          while (!dialog && GetTickCount64() < end) {
              dialog = FindWindowW(nullptr, title.c_str());
              if (!dialog) Sleep(20);
          }
          if (!dialog) return;
          // The dialog's own controls may not be ready at once.
          Sleep(200);
          if (!name.empty()) EnumChildWindows(dialog, &type_into_first_edit, reinterpret_cast<LPARAM>(name.c_str()));
          PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
          pressed_ = true;
          // Polls up to 250 times 20 ms, about 5 s, for the window to go.
          for (int i = 0; i < 250 && IsWindow(dialog); ++i) Sleep(20);
          if (IsWindow(dialog)) {
              stuck_ = true;
              PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
          }
      }) {}

DialogPresser::~DialogPresser() {
    if (thread_.joinable()) thread_.join();
}

bool DialogPresser::pressed() {
    if (thread_.joinable()) thread_.join();
    return pressed_;
}

bool DialogPresser::stuck() {
    if (thread_.joinable()) thread_.join();
    return stuck_;
}

}  // namespace testkit
