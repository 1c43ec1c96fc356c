/*
 * Keeps one heap string per thread in a fiber-local slot. attach() must come first; set() creates
 * the string on a thread's first use and later reuses it, while get() and clear() never create
 * one. Without a slot, set() and clear() do nothing and get() answers an empty text.
 */
#include "native/api/last_error_text.h"

#include <windows.h>

#include <new>
#include <string>

namespace qz::api {
namespace {

DWORD g_slot = FLS_OUT_OF_INDEXES;

void WINAPI free_text(void* text) { delete static_cast<std::string*>(text); }

std::string* thread_text() noexcept {
    return g_slot == FLS_OUT_OF_INDEXES ? nullptr : static_cast<std::string*>(FlsGetValue(g_slot));
}

}  // namespace

bool LastErrorText::attach() noexcept {
    g_slot = FlsAlloc(&free_text);
    return g_slot != FLS_OUT_OF_INDEXES;
}

void LastErrorText::detach() noexcept {
    if (g_slot == FLS_OUT_OF_INDEXES) return;
    FlsFree(g_slot);
    g_slot = FLS_OUT_OF_INDEXES;
}

void LastErrorText::set(std::string_view text) noexcept {
    std::string* current = thread_text();
    if (!current) {
        if (g_slot == FLS_OUT_OF_INDEXES) return;
        current = new (std::nothrow) std::string;
        if (!current) return;
        // The slot owns the string only once this succeeds; until then it must be deleted here.
        if (!FlsSetValue(g_slot, current)) {
            delete current;
            return;
        }
    }
    try {
        current->assign(text);
    } catch (...) {
        // An exception must not leave a noexcept function, and a stale text must not remain.
        current->clear();
    }
}

void LastErrorText::clear() noexcept {
    if (std::string* current = thread_text()) current->clear();
}

const char* LastErrorText::get() const noexcept {
    const std::string* current = thread_text();
    return current ? current->c_str() : "";
}

}  // namespace qz::api
