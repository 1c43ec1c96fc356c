#pragma once
// RAII owners for kernel handles, mapped views and registry keys. Every
// handle in the system is held by one of these (or by a class that owns one).
#include <windows.h>

#include <utility>

namespace qz {

// A kernel handle closed by the destructor. Holds nullptr for "none"
// (INVALID_HANDLE_VALUE from CreateFile is normalised to nullptr).
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) noexcept : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != nullptr; }
    HANDLE release() noexcept { return std::exchange(h_, nullptr); }
    void reset(HANDLE h = nullptr) noexcept {
        if (h_) CloseHandle(h_);
        h_ = (h == INVALID_HANDLE_VALUE ? nullptr : h);
    }

private:
    HANDLE h_ = nullptr;
};

// A view of a file mapping, unmapped by the destructor.
class MappedView {
public:
    MappedView() = default;
    explicit MappedView(void* p) noexcept : p_(p) {}
    ~MappedView() { reset(); }
    MappedView(MappedView&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    MappedView& operator=(MappedView&& o) noexcept {
        if (this != &o) reset(std::exchange(o.p_, nullptr));
        return *this;
    }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    void* get() const noexcept { return p_; }
    template <class T>
    T* as() const noexcept {
        return static_cast<T*>(p_);
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset(void* p = nullptr) noexcept {
        if (p_) UnmapViewOfFile(p_);
        p_ = p;
    }

private:
    void* p_ = nullptr;
};

// An open registry key, closed by the destructor.
class UniqueRegKey {
public:
    UniqueRegKey() = default;
    ~UniqueRegKey() { reset(); }
    UniqueRegKey(const UniqueRegKey&) = delete;
    UniqueRegKey& operator=(const UniqueRegKey&) = delete;

    HKEY get() const noexcept { return key_; }
    explicit operator bool() const noexcept { return key_ != nullptr; }
    void reset() noexcept {
        if (key_) RegCloseKey(std::exchange(key_, nullptr));
    }
    // For out-parameters: closes what is held and hands out the slot.
    HKEY* put() noexcept {
        reset();
        return &key_;
    }

private:
    HKEY key_ = nullptr;
};

}  // namespace qz
