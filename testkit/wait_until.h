#pragma once
// Polls a condition until it holds or `ms` have passed; checks once more at
// the end so a condition that became true at the deadline counts.
#include <windows.h>

#include <functional>

namespace testkit {

inline bool wait_until(const std::function<bool()>& cond, DWORD ms, DWORD poll_ms = 10) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        if (cond()) return true;
        Sleep(poll_ms);
    }
    return cond();
}

}  // namespace testkit
