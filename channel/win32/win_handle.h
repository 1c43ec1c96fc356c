#pragma once
// RAII owners of the system's Win32 resources: one move-only template,
// UniqueAny, and for each kind a traits struct and an alias. A kind's traits
// name its value type, the value that means "none" and how a value is
// closed; a kind whose "none" is not a single value also says which values
// are valid. Every CloseHandle, UnmapViewOfFile, RegCloseKey, CloseServiceHandle, FreeLibrary,
// DeleteDC, ReleaseDC, DeleteObject, GlobalFree, LocalFree, CoTaskMemFree and
// CoUninitialize of the system is in this file (AM_MEDIA_TYPE has its owner beside its other
// helpers, filter/media/media_type_win.h; mutex guards are in gates.h).
#include <windows.h>

#include <type_traits>
#include <utility>

namespace qz {

template <class Traits>
class [[nodiscard]] UniqueAny {
public:
    using type = typename Traits::type;

    constexpr UniqueAny() noexcept = default;
    explicit UniqueAny(type value) noexcept : value_(adopt(value)) {}
    ~UniqueAny() { reset(); }
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;

    type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return valid(value_); }
    // Hands the value to the caller, who closes it.
    [[nodiscard]] type release() noexcept { return std::exchange(value_, Traits::invalid()); }
    void reset(type value = Traits::invalid()) noexcept {
        const type old = std::exchange(value_, adopt(value));
        if (valid(old)) Traits::close(old);
    }
    // For out-parameters: closes what is held and hands out the empty slot.
    type* put() noexcept {
        reset();
        return &value_;
    }
    friend void swap(UniqueAny& a, UniqueAny& b) noexcept { std::swap(a.value_, b.value_); }

    // Kinds that hold memory: the value as a typed pointer.
    template <class T>
    T* as() const noexcept requires Traits::kMemory {
        return static_cast<T*>(value_);
    }

private:
    static type adopt(type value) noexcept {
        if constexpr (requires { Traits::normalise(value); })
            return Traits::normalise(value);
        else
            return value;
    }
    static bool valid(const type& value) noexcept {
        if constexpr (requires { Traits::valid(value); })
            return Traits::valid(value);
        else
            return value != Traits::invalid();
    }

    type value_ = Traits::invalid();
};

// A kernel handle. INVALID_HANDLE_VALUE (CreateFileW's failure) is taken as
// none, so one test covers every creating call.
struct HandleTraits {
    using type = HANDLE;
    static constexpr type invalid() noexcept { return nullptr; }
    static type normalise(type h) noexcept { return h == INVALID_HANDLE_VALUE ? nullptr : h; }
    static void close(type h) noexcept { CloseHandle(h); }
};
using UniqueHandle = UniqueAny<HandleTraits>;

// A directory search (FindFirstFileExW); INVALID_HANDLE_VALUE is none.
struct FindTraits {
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { FindClose(h); }
};
using UniqueFind = UniqueAny<FindTraits>;

// A view of a file mapping.
struct MappedViewTraits {
    using type = void*;
    static constexpr bool kMemory = true;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type view) noexcept { UnmapViewOfFile(view); }
};
using MappedView = UniqueAny<MappedViewTraits>;

struct RegKeyTraits {
    using type = HKEY;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type key) noexcept { RegCloseKey(key); }
};
using UniqueRegKey = UniqueAny<RegKeyTraits>;

// The service manager or a service (OpenSCManagerW, OpenServiceW, CreateServiceW).
struct ServiceHandleTraits {
    using type = SC_HANDLE;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type service) noexcept { CloseServiceHandle(service); }
};
using UniqueServiceHandle = UniqueAny<ServiceHandleTraits>;

// A module reference taken with LoadLibraryW or GetModuleHandleExW.
struct ModuleTraits {
    using type = HMODULE;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type module) noexcept { FreeLibrary(module); }
};
using UniqueModule = UniqueAny<ModuleTraits>;

// A memory device context (CreateCompatibleDC).
struct DcTraits {
    using type = HDC;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type dc) noexcept { DeleteDC(dc); }
};
using UniqueHdc = UniqueAny<DcTraits>;

// A window's device context (GetDC, GetWindowDC), handed back to it.
struct WindowDcTraits {
    struct type {
        HWND window;
        HDC dc;
    };
    static constexpr type invalid() noexcept { return {nullptr, nullptr}; }
    static bool valid(const type& d) noexcept { return d.dc != nullptr; }
    static void close(type d) noexcept { ReleaseDC(d.window, d.dc); }
};
using WindowDc = UniqueAny<WindowDcTraits>;

// The client area's context of `window` (the screen's for null), or with
// `whole` the whole window's.
[[nodiscard]] inline WindowDc window_dc(HWND window, bool whole = false) noexcept {
    return WindowDc({window, whole ? GetWindowDC(window) : GetDC(window)});
}

// A GDI object: bitmap, font, brush, pen.
struct GdiObjectTraits {
    using type = HGDIOBJ;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type object) noexcept { DeleteObject(object); }
};
using UniqueGdiObject = UniqueAny<GdiObjectTraits>;

// An object selected into a device context: the previous one goes back.
struct SelectionTraits {
    struct type {
        HDC dc;
        HGDIOBJ previous;
    };
    static constexpr type invalid() noexcept { return {nullptr, nullptr}; }
    static bool valid(const type& s) noexcept { return s.previous != nullptr && s.previous != HGDI_ERROR; }
    static void close(type s) noexcept { SelectObject(s.dc, s.previous); }
};
using ObjectSelection = UniqueAny<SelectionTraits>;

// Selects `object` into `dc` for the guard's life; a null object selects
// nothing. Test the guard for success.
[[nodiscard]] inline ObjectSelection select_object(HDC dc, HGDIOBJ object) noexcept {
    return ObjectSelection({dc, object ? SelectObject(dc, object) : nullptr});
}

struct GlobalTraits {
    using type = HGLOBAL;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type memory) noexcept { GlobalFree(memory); }
};
using UniqueHglobal = UniqueAny<GlobalTraits>;

// LocalAlloc'd memory handed out by the system (security descriptors,
// CommandLineToArgvW).
template <class T = void>
struct LocalTraits {
    using type = T*;
    static constexpr bool kMemory = true;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type memory) noexcept { LocalFree(reinterpret_cast<HLOCAL>(memory)); }
};
template <class T = void>
using UniqueHlocal = UniqueAny<LocalTraits<T>>;

// CoTaskMemAlloc'd memory handed out by a COM call (strings, structures).
template <class T = void>
struct CoTaskMemTraits {
    using type = T*;
    static constexpr bool kMemory = true;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type memory) noexcept { CoTaskMemFree(memory); }
};
template <class T = void>
using UniqueCoTaskMem = UniqueAny<CoTaskMemTraits<T>>;

// COM on the calling thread: CoUninitialize when CoInitializeEx answered
// S_OK or S_FALSE (not when the thread had another apartment).
struct ComInitTraits {
    using type = bool;
    static constexpr type invalid() noexcept { return false; }
    static void close(type) noexcept { CoUninitialize(); }
};
using ComApartment = UniqueAny<ComInitTraits>;

[[nodiscard]] inline ComApartment initialize_com(DWORD model = COINIT_MULTITHREADED) noexcept {
    const HRESULT hr = CoInitializeEx(nullptr, model);
    return ComApartment(hr == S_OK || hr == S_FALSE);
}

// An SRW lock held exclusively for the guard's life.
struct SrwExclusiveTraits {
    using type = SRWLOCK*;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type lock) noexcept { ReleaseSRWLockExclusive(lock); }
};
using SrwExclusiveLock = UniqueAny<SrwExclusiveTraits>;

[[nodiscard]] inline SrwExclusiveLock acquire_exclusive(SRWLOCK& lock) noexcept {
    AcquireSRWLockExclusive(&lock);
    return SrwExclusiveLock(&lock);
}

}  // namespace qz
