#pragma once
// The registry store over Win32: HKEY_LOCAL_MACHINE, always opened in the
// 64-bit view (KEY_WOW64_64KEY); paths that contain "WOW6432Node" reach the
// 32-bit view.
#include "native/admin/registry_store.h"

namespace qz::admin {

class WinRegistryStore final : public RegistryStore {
public:
    uint32_t read_value(std::u16string_view key, std::u16string_view name, RegistryValue& out) override;
    uint32_t key_exists(std::u16string_view key) override;
    uint32_t list_values(std::u16string_view key, std::vector<NamedValue>& out) override;
    uint32_t list_subkeys(std::u16string_view key, std::vector<std::u16string>& out) override;
    uint32_t create_key(std::u16string_view key, bool& created) override;
    uint32_t write_value(std::u16string_view key, std::u16string_view name, const RegistryValue& value) override;
    uint32_t delete_value(std::u16string_view key, std::u16string_view name) override;
    uint32_t delete_key(std::u16string_view key) override;
};

}  // namespace qz::admin
