#pragma once
// Copies a UTF-16 text into a caller's fixed array: cut to capacity - 1
// units, NUL-terminated, the rest of the array left as it is (zero-filled
// by the caller).
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace qz::api {

template <size_t N>
void copy_fixed_text(std::u16string_view text, wchar_t (&out)[N]) noexcept {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const size_t units = std::min(text.size(), N - 1);
    std::copy_n(text.data(), units, reinterpret_cast<char16_t*>(out));
    out[units] = L'\0';
}

}  // namespace qz::api
