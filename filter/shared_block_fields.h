#pragma once
// Relaxed atomic access to one field of a block shared with other processes,
// addressed by its byte offset (a torn field never tears a read further).
// Lock-free in both bitnesses, so that it is atomic across processes: a
// 32-bit process reads and writes 64-bit fields in one instruction too.
#include <cstdint>

namespace qz {

template <class T>
T load_field(const uint8_t* p) noexcept {
    static_assert(__atomic_always_lock_free(sizeof(T), 0));
    return __atomic_load_n(reinterpret_cast<const T*>(p), __ATOMIC_RELAXED);
}

template <class T>
void store_field(uint8_t* p, T v) noexcept {
    static_assert(__atomic_always_lock_free(sizeof(T), 0));
    __atomic_store_n(reinterpret_cast<T*>(p), v, __ATOMIC_RELAXED);
}

}  // namespace qz
