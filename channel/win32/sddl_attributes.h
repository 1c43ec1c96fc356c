#pragma once
// Security attributes for a named kernel object, built from an SDDL string,
// and the SDDL strings of the system's machine-wide objects. The descriptor
// is freed by the destructor, which keeps the thread's last error, so a
// creation's error can still be read after the owner is gone.
#include "channel/win32/win_handle.h"

#include <sddl.h>

namespace qz {

// Presence markers: SYSTEM and administrators all access, authenticated
// users SYNCHRONIZE.
inline constexpr wchar_t kPresenceEventSddl[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100000;;;AU)";
// The admission gate: as the markers, plus MUTEX_MODIFY_STATE for users.
inline constexpr wchar_t kAdmissionGateSddl[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100001;;;AU)";

class SddlAttributes {
public:
    // Check the result with operator bool; GetLastError() tells why it failed.
    explicit SddlAttributes(const wchar_t* sddl) noexcept {
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor_.put(), nullptr))
            attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_.get(), FALSE};
    }
    ~SddlAttributes() {
        const DWORD error = GetLastError();
        descriptor_.reset();
        SetLastError(error);
    }
    SddlAttributes(const SddlAttributes&) = delete;
    SddlAttributes& operator=(const SddlAttributes&) = delete;

    explicit operator bool() const noexcept { return static_cast<bool>(descriptor_); }
    SECURITY_ATTRIBUTES* get() noexcept { return &attributes_; }

private:
    UniqueHlocal<> descriptor_;  // PSECURITY_DESCRIPTOR
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace qz
