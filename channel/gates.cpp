#include "channel/gates.h"

#include "channel/win32/named_objects.h"
#include "channel/object_names.h"
#include "channel/win32/sddl_attributes.h"

namespace qz {
namespace {

bool wait_owned(DWORD r) { return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED; }

}  // namespace

MutexHolder::MutexHolder(MutexHolder&& o) noexcept
    : handle_(std::move(o.handle_)), owned_(std::exchange(o.owned_, false)) {}

MutexHolder& MutexHolder::operator=(MutexHolder&& o) noexcept {
    if (this != &o) {
        release();
        handle_ = std::move(o.handle_);
        owned_ = std::exchange(o.owned_, false);
    }
    return *this;
}

void MutexHolder::release() noexcept {
    if (owned_ && handle_) ReleaseMutex(handle_.get());
    owned_ = false;
    handle_.reset();
}

bool TimedMutexLock::relock() noexcept {
    if (owned_) return true;
    if (!mutex_) return false;
    owned_ = wait_owned(WaitForSingleObject(mutex_, timeoutMs_));
    return owned_;
}

void TimedMutexLock::unlock() noexcept {
    if (owned_) ReleaseMutex(mutex_);
    owned_ = false;
}

MutexHolder acquire_named_mutex(const std::wstring& name, uint32_t timeout_ms) {
    NamedObject m = create_named_mutex(name);
    if (!m) return {};
    const bool owned = wait_owned(WaitForSingleObject(m.handle.get(), timeout_ms));
    return MutexHolder(std::move(m.handle), owned);
}

MutexHolder acquire_management_gate(uint32_t index, uint32_t timeout_ms) {
    return acquire_named_mutex(management_gate_name(index), timeout_ms);
}

AdmissionGateHolder acquire_admission_gate(uint32_t timeout_ms) {
    AdmissionGateHolder gate;
    const ULONGLONG start = GetTickCount64();
    SddlAttributes sa(kAdmissionGateSddl);
    if (!sa) {
        gate.lastError = GetLastError();
        gate.waitMs = GetTickCount64() - start;
        return gate;
    }
    NamedObject m =
        create_named_mutex(kAdmissionGateName, {.access = SYNCHRONIZE | MUTEX_MODIFY_STATE, .security = sa.get()});
    if (!m) {
        gate.lastError = m.error;
        gate.waitMs = GetTickCount64() - start;
        return gate;
    }
    const DWORD r = WaitForSingleObject(m.handle.get(), timeout_ms);
    if (wait_owned(r)) {
        gate.mutex = MutexHolder(std::move(m.handle), true);
        gate.lastError = 0;
    } else {
        gate.lastError = r == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
        gate.mutex = MutexHolder(std::move(m.handle), false);
    }
    gate.waitMs = GetTickCount64() - start;
    return gate;
}

}  // namespace qz
