#include "testkit/dialog_presser.h"

namespace testkit {

DialogPresser::DialogPresser(std::wstring title, int button, DWORD ms)
    : thread_([this, title = std::move(title), button, ms] {
          const ULONGLONG end = GetTickCount64() + ms;
          while (GetTickCount64() < end) {
              if (HWND dialog = FindWindowW(nullptr, title.c_str())) {
                  // The dialog's own controls may not be ready at once.
                  Sleep(200);
                  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                  pressed_ = true;
                  return;
              }
              Sleep(20);
          }
      }) {}

DialogPresser::~DialogPresser() {
    if (thread_.joinable()) thread_.join();
}

bool DialogPresser::pressed() {
    if (thread_.joinable()) thread_.join();
    return pressed_;
}

}  // namespace testkit
