#pragma once
// Process-wide state of the COM server: the module handle and the count
// that DllCanUnloadNow answers from. Every live COM object of the module
// (filters, pins' enumerators, misc-flags objects, class factories) and every
// server lock holds one unit, so the module is never unloaded under a live
// object.
#include <windows.h>

#include <cstdint>

namespace qz {

void set_module_handle(HMODULE module) noexcept;
HMODULE module_handle() noexcept;

void module_add_ref() noexcept;
void module_release() noexcept;
int32_t module_count() noexcept;

// Holds one unit of the module count for the lifetime of the object that
// embeds it.
class ModuleUnit {
public:
    ModuleUnit() noexcept { module_add_ref(); }
    ~ModuleUnit() { module_release(); }
    ModuleUnit(const ModuleUnit&) = delete;
    ModuleUnit& operator=(const ModuleUnit&) = delete;
};

}  // namespace qz
