#include "native/channel/gates.h"

#include "native/channel/object_names.h"
#include "native/channel/sddl_attributes.h"

namespace qz {

MutexHolder::MutexHolder(MutexHolder&& o) noexcept : handle_(std::move(o.handle_)), owned_(std::exchange(o.owned_, false)) {}

MutexHolder& MutexHolder::operator=(MutexHolder&& o) noexcept {
    if (this != &o) {
        // Gives up the mutex held so far first; overwriting handle_ directly would close it while
        // it is still owned.
        release();
        handle_ = std::move(o.handle_);
        owned_ = std::exchange(o.owned_, false);
    }
    return *this;
}

void MutexHolder::release() noexcept {
    // ReleaseMutex needs the open handle, so it precedes the reset. Clearing both members makes a
    // second call harmless.
    if (owned_ && handle_) ReleaseMutex(handle_.get());
    owned_ = false;
    handle_.reset();
}

namespace {
bool wait_owned(DWORD r) { return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED; }
}  // namespace

MutexHolder acquire_named_mutex(const std::wstring& name, uint32_t timeout_ms) {
    UniqueHandle h(CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!h) return {};
    bool owned = wait_owned(WaitForSingleObject(h.get(), timeout_ms));
    return MutexHolder(std::move(h), owned);
}

MutexHolder acquire_management_gate(uint32_t index, uint32_t timeout_ms) {
    return acquire_named_mutex(management_gate_name(index), timeout_ms);
}

AdmissionGateHolder acquire_admission_gate(uint32_t timeout_ms) {
    AdmissionGateHolder gate;
    const ULONGLONG start = GetTickCount64();
    SddlAttributes sa(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100001;;;AU)");
    if (!sa) {
        gate.lastError = GetLastError();
        gate.waitMs = GetTickCount64() - start;
        return gate;
    }
    UniqueHandle h(CreateMutexExW(sa.get(), kAdmissionGateName, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE));
    if (!h) {
        gate.lastError = GetLastError();
        gate.waitMs = GetTickCount64() - start;
        return gate;
    }
    DWORD r = WaitForSingleObject(h.get(), timeout_ms);
    if (wait_owned(r)) {
        gate.mutex = MutexHolder(std::move(h), true);
        gate.lastError = 0;
    } else {
        gate.lastError = r == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
        gate.mutex = MutexHolder(std::move(h), false);
    }
    gate.waitMs = GetTickCount64() - start;
    return gate;
}

}  // namespace qz
