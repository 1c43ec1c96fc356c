/*
 * Keeps a journal of undo steps beside the changes it passes to the store. set_value and
 * delete_key record the old state first and change the store afterwards, so a write that fails is
 * covered by its step as well; rollback takes the steps off the back of the journal. existing_
 * spares repeated lookups, so it has to follow the deletions and rollbacks made here.
 */
#include "native/admin/registry_transaction.h"

#include "native/admin/admin_codes.h"

namespace qz::admin {
namespace {

constexpr size_t kMaxJournaledValueBytes = 65536;

std::u16string_view parent_of(std::u16string_view key) {
    const size_t cut = key.rfind(u'\\');
    return cut == std::u16string_view::npos ? std::u16string_view{} : key.substr(0, cut);
}

}  // namespace

// With only SOFTWARE present, the key SOFTWARE\A\B collects SOFTWARE\A\B, then SOFTWARE\A, and
// stops at SOFTWARE. The reverse loop creates A before B and journals two KeyCreated steps. The
// views in missing point into the caller's key.
uint32_t RegistryTransaction::ensure_key(std::u16string_view key) {
    // The deepest existing level first, then each missing level below it,
    // created and journaled one by one: a rollback removes them all.
    std::vector<std::u16string_view> missing;
    for (std::u16string_view level = key; !level.empty(); level = parent_of(level)) {
        if (existing_.count(std::u16string(level))) break;
        const uint32_t r = store_.key_exists(level);
        if (r == kDone) break;
        if (r != kFileNotFound) return r;
        missing.push_back(level);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        bool created = false;
        const uint32_t r = store_.create_key(*it, created);
        if (r != kDone) return r;
        // created is false when someone else made the key since the check; it is then not
        // journaled, and a rollback leaves it in place.
        if (created) journal_.emplace_back(Step::Kind::KeyCreated, *it);
        existing_.insert(std::u16string(*it));
    }
    existing_.insert(std::u16string(key));
    return kDone;
}

uint32_t RegistryTransaction::set_value(std::u16string_view key, std::u16string_view name, const RegistryValue& value) {
    if (const uint32_t r = ensure_key(key); r != kDone) return r;
    Step step(Step::Kind::ValueWritten, key);
    step.name = name;
    const uint32_t read = store_.read_value(key, name, step.previous);
    if (read == kDone)
        step.existed = true;
    else if (read != kFileNotFound)
        return read;
    journal_.push_back(std::move(step));
    return store_.write_value(key, name, value);
}

uint32_t RegistryTransaction::delete_key(std::u16string_view key) {
    const uint32_t exists = store_.key_exists(key);
    if (exists == kFileNotFound) return kDone;
    if (exists != kDone) return exists;
    std::vector<std::u16string> subkeys;
    if (const uint32_t r = store_.list_subkeys(key, subkeys); r != kDone) return r;
    // A KeyDeleted step holds values but no subtree, so a key with subkeys could not be restored
    // from it.
    if (!subkeys.empty()) return kInvalidData;
    Step step(Step::Kind::KeyDeleted, key);
    if (const uint32_t r = store_.list_values(key, step.values); r != kDone) return r;
    for (const NamedValue& v : step.values)
        if (v.second.data.size() > kMaxJournaledValueBytes) return kInvalidData;
    journal_.push_back(std::move(step));
    // Forgotten, so that a later set_value on this path creates and journals the key again instead
    // of taking it for present.
    existing_.erase(std::u16string(key));
    return store_.delete_key(key);
}

// Goes bottom up because the Win32 store cannot delete a key that has subkeys. It also removes
// whatever others have put below the key by then.
void RegistryTransaction::delete_tree(const std::u16string& key) {
    std::vector<std::u16string> subkeys;
    if (store_.list_subkeys(key, subkeys) == kDone)
        for (const std::u16string& sub : subkeys) delete_tree(key + u"\\" + sub);
    store_.delete_key(key);
}

void RegistryTransaction::undo(const Step& step) {
    bool created = false;
    switch (step.kind) {
        case Step::Kind::ValueWritten:
            if (step.existed) {
                if (store_.create_key(step.key, created) == kDone)
                    store_.write_value(step.key, step.name, step.previous);
            } else {
                store_.delete_value(step.key, step.name);
            }
            break;
        case Step::Kind::KeyCreated: delete_tree(step.key); break;
        case Step::Kind::KeyDeleted:
            if (store_.create_key(step.key, created) == kDone)
                for (const NamedValue& v : step.values) store_.write_value(step.key, v.first, v.second);
            break;
    }
}

void RegistryTransaction::rollback() noexcept {
    while (!journal_.empty()) {
        try {
            undo(journal_.back());
        } catch (...) {
            // Out of memory while undoing one step: go on with the others.
        }
        // Outside the try block, so that a step that threw is dropped too; otherwise the loop
        // would retry it forever.
        journal_.pop_back();
    }
    existing_.clear();
}

}  // namespace qz::admin
