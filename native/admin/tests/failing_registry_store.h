#pragma once
// A registry store that passes every call to another one, counts the
// writes (create, write, delete) and fails the n-th of them with an error,
// without passing it on. Every later write passes again (a rollback runs).
#include "native/admin/registry_store.h"

namespace qz::admin::test {

class FailingRegistryStore final : public RegistryStore {
public:
    // fail_at 0: no write fails.
    FailingRegistryStore(RegistryStore& inner, uint32_t fail_at, uint32_t error = 5)
        : inner_(inner), failAt_(fail_at), error_(error) {}

    uint32_t writes() const { return writes_; }

    uint32_t read_value(std::u16string_view key, std::u16string_view name, RegistryValue& out) override {
        return inner_.read_value(key, name, out);
    }
    uint32_t key_exists(std::u16string_view key) override { return inner_.key_exists(key); }
    uint32_t list_values(std::u16string_view key, std::vector<NamedValue>& out) override {
        return inner_.list_values(key, out);
    }
    uint32_t list_subkeys(std::u16string_view key, std::vector<std::u16string>& out) override {
        return inner_.list_subkeys(key, out);
    }
    uint32_t create_key(std::u16string_view key, bool& created) override {
        created = false;
        return fails() ? error_ : inner_.create_key(key, created);
    }
    uint32_t write_value(std::u16string_view key, std::u16string_view name, const RegistryValue& value) override {
        return fails() ? error_ : inner_.write_value(key, name, value);
    }
    uint32_t delete_value(std::u16string_view key, std::u16string_view name) override {
        return fails() ? error_ : inner_.delete_value(key, name);
    }
    uint32_t delete_key(std::u16string_view key) override { return fails() ? error_ : inner_.delete_key(key); }

private:
    bool fails() { return ++writes_ == failAt_; }

    RegistryStore& inner_;
    uint32_t failAt_;
    uint32_t error_;
    uint32_t writes_ = 0;
};

}  // namespace qz::admin::test
