#pragma once
// The order in which a folder's files play: natural (runs of ASCII digits
// compare by value) and without regard to letter case (full Unicode
// lower-casing). Pure code.
#include <string>
#include <string_view>

namespace qz::control {

// A name lowered once, for sorting many names.
struct MediaNameKey {
    std::u32string lowered;  // code points; an unpaired surrogate stands for itself
};

MediaNameKey media_name_key(std::u16string_view name);

// Whether `a` comes before `b`: both lowered, then walked together; runs of
// ASCII digits compare by value (leading zeros dropped, then length, then
// digit by digit), anything else by code point; the text that ends first is
// smaller; equal walks compare the lowered texts by code point, so "a01"
// comes before "a1".
bool media_key_less(const MediaNameKey& a, const MediaNameKey& b);

bool compare_media_names(std::u16string_view a, std::u16string_view b);

}  // namespace qz::control
