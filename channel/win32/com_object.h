#pragma once
// IUnknown written once: the reference count, QueryInterface answered from
// the object's list of entries, and the object's deletion at the last
// Release. An entry is
//   - a COM interface the object implements (its IID from __uuidof, which
//     MinGW's headers, or the interface's own __CRT_UUID_DECL, provide);
//   - ComBases<I, Bases...>: interface I, which also answers for the
//     interfaces it derives from (IBaseFilter for IMediaFilter and IPersist);
//   - any other class: a plain base constructed and destroyed with the
//     object, such as a lock on the module's count of live objects.
// The first entry is an interface and gives the object's IUnknown identity.
//
//   class Enum final : public qz::ComObject<Enum, IEnumPins, ModuleUnit> { ... };
//   Microsoft::WRL::ComPtr<Enum> e = Enum::create(args...);  // null when out of memory
//
// An object starts with one reference, which create adopts. AddRef and
// Release may come from any thread.
#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

namespace qz {

template <class Interface, class... Bases>
struct ComBases : Interface {};

namespace com_detail {

template <class Entry>
struct EntryTraits {
    static constexpr bool kInterface = std::is_base_of_v<IUnknown, Entry>;
    using Face = Entry;
    static bool answers(REFIID iid) noexcept {
        if constexpr (kInterface)
            return iid == __uuidof(Entry);
        else
            return false;
    }
};

template <class Interface, class... Bases>
struct EntryTraits<ComBases<Interface, Bases...>> {
    static constexpr bool kInterface = true;
    using Face = Interface;
    static bool answers(REFIID iid) noexcept { return iid == __uuidof(Interface) || ((iid == __uuidof(Bases)) || ...); }
};

}  // namespace com_detail

template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest... {
    static_assert(com_detail::EntryTraits<First>::kInterface, "the first entry gives the object's IUnknown");
    using Identity = typename com_detail::EntryTraits<First>::Face;

public:
    // A new object, its first reference adopted; null when out of memory.
    // What the constructor throws passes through.
    template <class... Args>
    static Microsoft::WRL::ComPtr<Derived> create(Args&&... args) {
        Microsoft::WRL::ComPtr<Derived> object;
        *object.ReleaseAndGetAddressOf() = new (std::nothrow) Derived(std::forward<Args>(args)...);
        return object;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == __uuidof(IUnknown))
            *out = static_cast<Identity*>(this);
        else
            static_cast<void>(find<First>(iid, out) || (find<Rest>(iid, out) || ...));
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(refs_.fetch_add(1) + 1); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    template <class Entry>
    bool find(REFIID iid, void** out) noexcept {
        using Traits = com_detail::EntryTraits<Entry>;
        if constexpr (Traits::kInterface) {
            if (Traits::answers(iid)) {
                *out = static_cast<typename Traits::Face*>(this);
                return true;
            }
        }
        return false;
    }

    std::atomic<LONG> refs_{1};
};

}  // namespace qz
