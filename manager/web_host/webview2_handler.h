#pragma once
// A WebView2 completion or event handler made from a function: a COM object
// (ComObject: the reference count, QueryInterface for IUnknown and the
// handler's interface) whose Invoke forwards to the function.
//   auto done = Handler<ICoreWebView2...CompletedHandler, HRESULT, X*>::create(fn);
#include "channel/win32/com_object.h"

#include <functional>
#include <utility>

namespace qz::manager::webview2 {

template <class Interface, class A, class B>
class Handler final : public ComObject<Handler<Interface, A, B>, Interface> {
public:
    using Fn = std::function<HRESULT(A, B)>;

    explicit Handler(Fn fn) : fn_(std::move(fn)) {}

    HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return fn_(a, b); }

private:
    Fn fn_;
};

}  // namespace qz::manager::webview2
