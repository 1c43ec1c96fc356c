#pragma once
// Manual-reset named events through which a test and its helpers signal each
// other ("ready", "go", "done"). Names are private to the test run: the
// parent's pid is part of the name, handed to helpers as an argument.
#include "channel/win32/win_handle.h"

#include <windows.h>

#include <string>

namespace testkit {

class NamedSignal {
public:
    // Creates or opens "Local\QZTest.<scope>.<name>".
    NamedSignal(const std::wstring& scope, const std::wstring& name);
    NamedSignal(const NamedSignal&) = delete;
    NamedSignal& operator=(const NamedSignal&) = delete;

    void set();
    void reset();
    // True when signalled within `ms`.
    bool wait(DWORD ms);

private:
    qz::UniqueHandle event_;
};

// A scope unique to this test process, to hand to helpers.
std::wstring signal_scope();

}  // namespace testkit
