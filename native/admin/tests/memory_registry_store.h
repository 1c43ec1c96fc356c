/*
 * Declares a registry store held in nested maps, where one comparator that ignores ASCII case
 * orders both key paths and value names.
 */
#pragma once
// An in-memory registry for tests: keys by path (ASCII letters compared
// without case, as the registry does), values by name.
#include "native/admin/registry_store.h"

#include <map>

namespace qz::admin::test {

struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
};

class MemoryRegistryStore final : public RegistryStore {
public:
    uint32_t read_value(std::u16string_view key, std::u16string_view name, RegistryValue& out) override;
    uint32_t key_exists(std::u16string_view key) override;
    uint32_t list_values(std::u16string_view key, std::vector<NamedValue>& out) override;
    uint32_t list_subkeys(std::u16string_view key, std::vector<std::u16string>& out) override;
    uint32_t create_key(std::u16string_view key, bool& created) override;
    uint32_t write_value(std::u16string_view key, std::u16string_view name, const RegistryValue& value) override;
    uint32_t delete_value(std::u16string_view key, std::u16string_view name) override;
    uint32_t delete_key(std::u16string_view key) override;

    // Compares the full contents of two stores. Map equality uses the strings' own ==, not
    // NoCaseLess, so stores whose names differ only in case are unequal.
    bool operator==(const MemoryRegistryStore&) const = default;

private:
    using Values = std::map<std::u16string, RegistryValue, NoCaseLess>;
    // A key without values still has an entry, with an empty inner map.
    std::map<std::u16string, Values, NoCaseLess> keys_;
};

}  // namespace qz::admin::test
