// The WebView2 handlers the manager hands the runtime (which cannot run
// here): QueryInterface answers IUnknown and the handler's own IID, written
// as the runtime's IDs, Invoke reaches the function, the last Release ends
// the object.
#include "manager/web_host/webview2_handler.h"
#include "manager/web_host/webview2_abi.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz::manager::webview2 {
namespace {

TEST(WebView2Handler, AnswersItsInterfaceAndForwardsInvoke) {
    int calls = 0;
    bool ended = false;
    // Owned by the function inside the handler: gone when the handler is.
    std::shared_ptr<void> flag(nullptr, [&ended](void*) { ended = true; });
    auto handler =
        Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                ICoreWebView2NavigationStartingEventArgs*>::create([&calls,
                                                                    flag](ICoreWebView2*,
                                                                          ICoreWebView2NavigationStartingEventArgs*) {
            ++calls;
            return S_FALSE;
        });
    flag.reset();
    ASSERT_TRUE(handler);
    // {9adbe429-f36d-432b-9ddc-f8881fbd76e3}, as the runtime asks for it.
    const GUID iid{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
    void* asHandler = nullptr;
    void* asUnknown = nullptr;
    ASSERT_EQ(handler->QueryInterface(iid, &asHandler), S_OK);
    ASSERT_EQ(handler->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
    EXPECT_EQ(asHandler, asUnknown);  // one interface: one identity
    void* other = nullptr;
    EXPECT_EQ(handler->QueryInterface(__uuidof(ICoreWebView2ProcessFailedEventHandler), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    auto* raw = static_cast<ICoreWebView2NavigationStartingEventHandler*>(asHandler);
    EXPECT_EQ(raw->Invoke(nullptr, nullptr), S_FALSE);
    EXPECT_EQ(calls, 1);
    raw->Release();
    static_cast<IUnknown*>(asUnknown)->Release();
    EXPECT_FALSE(ended);
    handler.Reset();
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace qz::manager::webview2
