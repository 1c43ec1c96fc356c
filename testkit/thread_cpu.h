#pragma once
// CPU that a process has used, as the sum of its threads' times (found
// through a thread snapshot): the runtime's own threads included. Under Wine
// the process times of another process leave most of it out; thread times
// carry it (pinned in testkit/tests/wine_platform_test.cpp).
#include "channel/win32/win_handle.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <map>
#include <string>

namespace testkit {

inline double filetime_ms(FILETIME f) { return double(uint64_t{f.dwHighDateTime} << 32 | f.dwLowDateTime) / 1e4; }

// Milliseconds on the performance counter.
inline double now_ms() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

struct ThreadCpu {
    double ms = 0;      // kernel and user time
    std::wstring name;  // the thread's description, when it has one
};

// Every thread of process `pid`, by thread id.
inline std::map<DWORD, ThreadCpu> thread_cpu_ms(DWORD pid) {
    // GetThreadDescription, which the MinGW headers do not declare.
    using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    static const auto describe = reinterpret_cast<Describe>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    std::map<DWORD, ThreadCpu> out;
    qz::UniqueHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snap) return out;
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL ok = Thread32First(snap.get(), &t); ok; ok = Thread32Next(snap.get(), &t)) {
        if (t.th32OwnerProcessID != pid) continue;
        qz::UniqueHandle th(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, t.th32ThreadID));
        FILETIME c, e, k, u;
        if (!th || !GetThreadTimes(th.get(), &c, &e, &k, &u)) continue;
        ThreadCpu& entry = out[t.th32ThreadID];
        entry.ms = filetime_ms(k) + filetime_ms(u);
        PWSTR name = nullptr;
        if (describe && SUCCEEDED(describe(th.get(), &name)) && name) {
            entry.name = name;
            LocalFree(name);
        }
    }
    return out;
}

inline double process_cpu_ms(const std::map<DWORD, ThreadCpu>& threads) {
    double sum = 0;
    for (const auto& [tid, t] : threads) sum += t.ms;
    return sum;
}

inline double process_cpu_ms(DWORD pid) { return process_cpu_ms(thread_cpu_ms(pid)); }

}  // namespace testkit
