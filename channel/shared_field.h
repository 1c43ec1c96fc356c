#pragma once
// Atomic access to one field of a block that other processes map too (the
// channel header, the frame relay, the consumer request). Each access is a
// single aligned atomic instruction, so a field another process writes
// meanwhile is read whole, never torn; lock-prefixed (cmpxchg8b for 64-bit
// fields in a 32-bit process), which is valid across processes of either
// bitness. A field that needed a lock would be atomic only within one
// process, hence the static_asserts. Pure: both trees.
#include <atomic>
#include <type_traits>

namespace qz {

template <class T>
inline T shared_load(const T& field, std::memory_order order = std::memory_order_relaxed) noexcept {
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}

template <class T>
inline void shared_store(T& field, std::type_identity_t<T> value,
                         std::memory_order order = std::memory_order_relaxed) noexcept {
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    std::atomic_ref<T>(field).store(value, order);
}

// Interlocked exchange; returns the previous value.
template <class T>
inline T shared_exchange(T& field, std::type_identity_t<T> value) noexcept {
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    return std::atomic_ref<T>(field).exchange(value, std::memory_order_seq_cst);
}

// Interlocked add; returns the new value.
template <class T>
inline T shared_add(T& field, std::type_identity_t<T> delta) noexcept {
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    return std::atomic_ref<T>(field).fetch_add(delta, std::memory_order_seq_cst) + delta;
}

inline void shared_fence(std::memory_order order = std::memory_order_seq_cst) noexcept {
    std::atomic_thread_fence(order);
}

}  // namespace qz
