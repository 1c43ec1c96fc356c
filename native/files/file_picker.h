#pragma once
// qz_pick: the system's file-open dialog, parented to the manager's window,
// for a picture or video file or a media folder. The caller's thread gets a
// single-threaded apartment for the call and is blocked while the dialog is
// open; it must not have joined the multithreaded apartment.
#include <windows.h>

#include <cstdint>

namespace qz {

struct PickOutcome {
    int32_t result = 0;          // 1 chosen (path in out) or cancelled (out empty); 0 failure
    const char* text = nullptr;  // the thread's new last-error text; null leaves it as it is
};

// Never throws. out empty unless a path was chosen.
PickOutcome pick_path(HWND owner, uint32_t owner_pid, bool folder, bool english, const wchar_t* initial, wchar_t* out,
                      uint32_t out_chars) noexcept;

}  // namespace qz
