/*
 * Wraps a named manual-reset event that two processes share by building the same name from scope
 * and suffix.
 */
#include "testkit/named_signal.h"

#include <stdexcept>

namespace testkit {

NamedSignal::NamedSignal(const std::wstring& scope, const std::wstring& name) {
    std::wstring full = L"Local\\QZTest." + scope + L"." + name;
    // Starts unsignalled when new; an event that already exists is opened with its state
    // unchanged.
    event_.reset(CreateEventW(nullptr, TRUE, FALSE, full.c_str()));
    if (!event_) throw std::runtime_error("CreateEventW failed for a test signal");
}

void NamedSignal::set() { SetEvent(event_.get()); }
void NamedSignal::reset() { ResetEvent(event_.get()); }
bool NamedSignal::wait(DWORD ms) { return WaitForSingleObject(event_.get(), ms) == WAIT_OBJECT_0; }

std::wstring signal_scope() { return std::to_wstring(GetCurrentProcessId()); }

}  // namespace testkit
