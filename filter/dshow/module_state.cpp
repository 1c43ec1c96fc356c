/*
 * Keeps the module handle and the object count in two process-wide atomics, so threads can use
 * them without a lock.
 */
#include "filter/dshow/module_state.h"

#include <atomic>

namespace qz {
namespace {
std::atomic<HMODULE> g_module{nullptr};
std::atomic<int32_t> g_count{0};
}  // namespace

void set_module_handle(HMODULE module) noexcept { g_module.store(module); }

HMODULE module_handle() noexcept {
    HMODULE m = g_module.load();
    // A handle stored by set_module_handle wins. Without one, the lookup below runs on each call
    // and its result is not kept.
    if (m) return m;
    // Linked statically into a test program: the module holding this code.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&module_handle), &m);
    return m;
}

void module_add_ref() noexcept { g_count.fetch_add(1); }
void module_release() noexcept { g_count.fetch_sub(1); }
int32_t module_count() noexcept { return g_count.load(); }

}  // namespace qz
