#include "native/admin/tests/memory_registry_store.h"

#include "native/admin/admin_codes.h"

#include <algorithm>

namespace qz::admin::test {
namespace {

char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

std::u16string folded(std::u16string_view s) {
    std::u16string out(s);
    std::transform(out.begin(), out.end(), out.begin(), fold);
    return out;
}

// Cuts at the last backslash: A\B\C gives A\B. A path without one gives an empty string, which
// create_key takes as a root that needs no parent.
std::u16string parent_of(std::u16string_view key) {
    const size_t cut = key.rfind(u'\\');
    return cut == std::u16string_view::npos ? std::u16string() : std::u16string(key.substr(0, cut));
}

}  // namespace

bool NoCaseLess::operator()(const std::u16string& a, const std::u16string& b) const { return folded(a) < folded(b); }

uint32_t MemoryRegistryStore::read_value(std::u16string_view key, std::u16string_view name, RegistryValue& out) {
    const auto k = keys_.find(std::u16string(key));
    if (k == keys_.end()) return kFileNotFound;
    const auto v = k->second.find(std::u16string(name));
    if (v == k->second.end()) return kFileNotFound;
    out = v->second;
    return kDone;
}

uint32_t MemoryRegistryStore::key_exists(std::u16string_view key) {
    return keys_.count(std::u16string(key)) ? kDone : kFileNotFound;
}

uint32_t MemoryRegistryStore::list_values(std::u16string_view key, std::vector<NamedValue>& out) {
    out.clear();
    const auto k = keys_.find(std::u16string(key));
    if (k == keys_.end()) return kFileNotFound;
    out.assign(k->second.begin(), k->second.end());
    return kDone;
}

uint32_t MemoryRegistryStore::list_subkeys(std::u16string_view key, std::vector<std::u16string>& out) {
    out.clear();
    if (!keys_.count(std::u16string(key))) return kFileNotFound;
    // The trailing backslash keeps siblings out: A\B gives the prefix a\b\, which A\BC does not
    // match.
    const std::u16string prefix = folded(key) + u"\\";
    for (const auto& [path, values] : keys_) {
        const std::u16string p = folded(path);
        if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 &&
            p.find(u'\\', prefix.size()) == std::u16string::npos)
            out.push_back(path.substr(prefix.size()));
    }
    return kDone;
}

uint32_t MemoryRegistryStore::create_key(std::u16string_view key, bool& created) {
    created = false;
    if (keys_.count(std::u16string(key))) return kDone;
    const std::u16string parent = parent_of(key);
    if (!parent.empty() && !keys_.count(parent)) return kFileNotFound;
    // Indexing alone inserts the key, with no values.
    keys_[std::u16string(key)];
    created = true;
    return kDone;
}

uint32_t MemoryRegistryStore::write_value(std::u16string_view key, std::u16string_view name,
                                          const RegistryValue& value) {
    const auto k = keys_.find(std::u16string(key));
    if (k == keys_.end()) return kFileNotFound;
    k->second[std::u16string(name)] = value;
    return kDone;
}

uint32_t MemoryRegistryStore::delete_value(std::u16string_view key, std::u16string_view name) {
    const auto k = keys_.find(std::u16string(key));
    if (k == keys_.end() || !k->second.erase(std::u16string(name))) return kFileNotFound;
    return kDone;
}

uint32_t MemoryRegistryStore::delete_key(std::u16string_view key) {
    std::vector<std::u16string> subkeys;
    if (uint32_t r = list_subkeys(key, subkeys)) return r;
    // Erasing a parent here would leave its children in the map without one.
    if (!subkeys.empty()) return 5;  // ERROR_ACCESS_DENIED, as RegDeleteKeyEx answers
    keys_.erase(std::u16string(key));
    return kDone;
}

}  // namespace qz::admin::test
