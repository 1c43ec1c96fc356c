#pragma once
// A WebView2 completion or event handler made from a function: the COM
// object's reference count, QueryInterface for IUnknown and the handler's
// own interface, and Invoke forwarding to the function. Created with one
// reference, which the creator hands over (ComPtr adopting it).
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace qz::manager::webview2 {

template <class Interface, class A, class B>
class Handler final : public Interface {
public:
    using Fn = std::function<HRESULT(A, B)>;

    explicit Handler(Fn fn) : fn_(std::move(fn)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == Interface::iid) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return fn_(a, b); }

private:
    ~Handler() = default;

    Fn fn_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace qz::manager::webview2
