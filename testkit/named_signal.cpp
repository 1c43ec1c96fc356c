#include "testkit/named_signal.h"

#include <stdexcept>

namespace testkit {

NamedSignal::NamedSignal(const std::wstring& scope, const std::wstring& name) {
    std::wstring full = L"Local\\QZTest." + scope + L"." + name;
    event_ = CreateEventW(nullptr, TRUE, FALSE, full.c_str());
    if (!event_) throw std::runtime_error("CreateEventW failed for a test signal");
}

NamedSignal::~NamedSignal() {
    if (event_) CloseHandle(event_);
}

void NamedSignal::set() { SetEvent(event_); }
void NamedSignal::reset() { ResetEvent(event_); }
bool NamedSignal::wait(DWORD ms) { return WaitForSingleObject(event_, ms) == WAIT_OBJECT_0; }

std::wstring signal_scope() { return std::to_wstring(GetCurrentProcessId()); }

}  // namespace testkit
