#pragma once
// One journaled change of the registry. Every write goes through the
// transaction, which first records what it replaces: a value's previous
// type and bytes (or that it did not exist), every key it creates (each
// missing parent level on its own), every key it deletes with its values.
// Unless committed, the destructor rolls the journal back in strictly
// reverse order, so the registry is as it was before. Pure (host build too).
#include "native/admin/registry_store.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qz::admin {

class RegistryTransaction {
public:
    explicit RegistryTransaction(RegistryStore& store) : store_(store) {}
    ~RegistryTransaction() { rollback(); }
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // Creates the key (and its missing parents) when needed, journals the
    // value it replaces, then writes. A failing read of the previous value
    // other than "not found" is returned without writing.
    uint32_t set_value(std::u16string_view key, std::u16string_view name, const RegistryValue& value);

    // Removes a key without subkeys and with no value above 65536 bytes
    // (else kInvalidData); a missing key is success.
    uint32_t delete_key(std::u16string_view key);

    void commit() noexcept { journal_.clear(); }
    // Undoes every journaled step, last first; a step that cannot be undone
    // does not stop the others.
    void rollback() noexcept;

private:
    struct Step {
        enum class Kind { ValueWritten, KeyCreated, KeyDeleted };
        Step(Kind k, std::u16string_view path) : kind(k), key(path) {}

        Kind kind;
        std::u16string key;
        std::u16string name;             // ValueWritten
        bool existed = false;            // ValueWritten: the value existed before
        RegistryValue previous;          // ValueWritten
        std::vector<NamedValue> values;  // KeyDeleted, in their order
    };

    uint32_t ensure_key(std::u16string_view key);
    void undo(const Step& step);
    void delete_tree(const std::u16string& key);

    RegistryStore& store_;
    std::vector<Step> journal_;
    std::set<std::u16string> existing_;  // keys known to exist in this transaction
};

}  // namespace qz::admin
