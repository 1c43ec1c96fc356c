#pragma once
// Security attributes for a named kernel object, built from an SDDL string.
// The descriptor is freed by the destructor, which keeps the thread's last
// error, so a creation's error can still be read after the owner is gone.
#include <windows.h>
#include <sddl.h>

namespace qz {

class SddlAttributes {
public:
    // Check the result with operator bool; GetLastError() tells why it failed.
    explicit SddlAttributes(const wchar_t* sddl) noexcept {
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_, nullptr))
            attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
    }
    ~SddlAttributes() {
        if (!descriptor_) return;
        const DWORD error = GetLastError();
        LocalFree(descriptor_);
        SetLastError(error);
    }
    SddlAttributes(const SddlAttributes&) = delete;
    SddlAttributes& operator=(const SddlAttributes&) = delete;

    explicit operator bool() const noexcept { return descriptor_ != nullptr; }
    SECURITY_ATTRIBUTES* get() noexcept { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace qz
