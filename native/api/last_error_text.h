#pragma once
// The calling thread's UTF-8 last-error text, kept in a fiber-local storage
// slot whose callback frees the text when the thread ends (a thread_local
// with a destructor is not safe in a MinGW DLL). Empty for a thread that
// has none. The pointer get() returns stays valid until the thread's next
// set() or clear(), or its end.
#include <string_view>

namespace qz::api {

class LastErrorText {
public:
    // The slot, allocated when the DLL is attached and freed (with every
    // thread's text) when it is unloaded.
    static bool attach() noexcept;
    static void detach() noexcept;

    // An allocation failure leaves the text empty.
    void set(std::string_view text) noexcept;
    void clear() noexcept;
    const char* get() const noexcept;
};

}  // namespace qz::api
