#pragma once
// Owning COM interface pointer: Release in the destructor.
#include <unknwn.h>

#include <utility>

namespace qz {

template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(std::nullptr_t) noexcept {}
    // Adopts a reference the caller already owns.
    static ComRef adopt(T* p) noexcept {
        ComRef r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static ComRef share(T* p) noexcept {
        if (p) p->AddRef();
        return adopt(p);
    }
    ~ComRef() { reset(); }
    ComRef(const ComRef& o) noexcept : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComRef& operator=(ComRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // For out-parameters: releases what is held and hands out the slot.
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* p_ = nullptr;
};

}  // namespace qz
