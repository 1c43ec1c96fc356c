/*
 * Lets the manager drive the WebView2 runtime through raw vtables, without the SDK's own header.
 * The objects are reached in a chain: the loader's export yields an environment, the environment a
 * controller, the controller the webview, and the webview its settings and events. Creation steps
 * and events report back by calling Invoke on a handler object that the manager supplies. A call
 * is bound by its position in the vtable alone, so the order of the declarations is the contract:
 * adding, moving or dropping one line shifts the slots after it. The IIDs at the end let
 * QueryInterface recognise the types.
 */
#pragma once
// The project's own declarations of the WebView2 interfaces that the
// manager calls or implements, written from the ABI facts (vtable order,
// IIDs, parameter types). Interfaces the runtime implements list every slot
// up to the last one used; slots the manager never calls are placeholders.
// Every method is __stdcall and returns HRESULT.
#include <windows.h>
#include <objidl.h>

#include <eventtoken.h>

namespace qz::manager::webview2 {

using Token = EventRegistrationToken;

// The enums have int as their fixed underlying type because they cross the ABI as 32-bit values.
// Zero as a filter context matches every kind of resource, so scripts and images are covered as
// well as documents.
enum WebResourceContext : int { kWebResourceContextAll = 0 };
// The host answers permission requests with kPermissionDeny; kPermissionDefault would leave the
// decision to the runtime, which may then ask the user.
enum PermissionState : int { kPermissionDefault = 0, kPermissionAllow = 1, kPermissionDeny = 2 };
// The host treats these three differently: the first ends the page for good, the second leads to a
// reload, the third is left alone.
enum ProcessFailedKind : int { kBrowserProcessExited = 0, kRenderProcessExited = 1, kRenderProcessUnresponsive = 2 };

// A placeholder keeps its slot's position but not its parameters. Calling one would pass the wrong
// arguments and, on 32-bit x86, where a __stdcall callee pops its own arguments, also unbalance
// the stack. To use such a slot, put the method's real signature in exactly the same place.
#define QZ_WV2_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

// Declared ahead because the handlers below name these interfaces in pointers before their vtables
// appear.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;

// Host-implemented handlers: IUnknown plus Invoke at slot 3.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // An implementer tests both the result and the pointer before use. The pointer is borrowed for
    // the call: whoever keeps it takes a reference of its own, as the host does by assigning it to
    // a ComPtr.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;
};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    // The same contract one step later: this delivers the controller that was asked for with
    // CreateCoreWebView2Controller.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    // The URI of the document that sent the message. Strings returned through an LPWSTR* in these
    // interfaces are allocated with the COM task allocator and belong to the caller, who frees
    // them with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
    // Gives the message as JSON text whatever its type: a posted string keeps its quotes, so abc
    // arrives as five characters.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
    // Fills slot 5, so that the first method of the derived interface lands on slot 6.
    QZ_WV2_SLOT(TryGetWebMessageAsString);
};
// A message's additional objects: the native side of File objects the page
// posted with it (runtime 113 and later).
struct ICoreWebView2ObjectCollectionView : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) = 0;                         // 3
    // Valid indexes run from 0 to count - 1. An element comes as a bare IUnknown, so
    // QueryInterface has to tell whether it is a file.
    virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) = 0;  // 4
};
struct ICoreWebView2File : IUnknown {
    // The path on disk, which script cannot read from its File object; only the native side can
    // supply it.
    virtual HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) = 0;  // 3
};
// Extends the first version's vtable: slots 0 to 2 are IUnknown's, 3 to 5 the base's, so the new
// method is slot 6. The event hands over the base type; this one has to be obtained by
// QueryInterface, which fails on a runtime too old to have it.
struct ICoreWebView2WebMessageReceivedEventArgs2 : ICoreWebView2WebMessageReceivedEventArgs {
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** objects) = 0;  // 6
};
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // The target is readable before anything is loaded from it, which is what makes a decision by
    // origin possible.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    QZ_WV2_SLOT(get_IsUserInitiated);
    QZ_WV2_SLOT(get_IsRedirected);
    QZ_WV2_SLOT(get_RequestHeaders);
    QZ_WV2_SLOT(get_Cancel);
    // Slot 8: three of IUnknown plus the five entries above. TRUE stops the navigation, and it
    // must be set before the handler returns.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    QZ_WV2_SLOT(get_NavigationId);
};
// One handler type serves two events: the navigations of the page itself and those of the frames
// inside it.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    QZ_WV2_SLOT(get_Uri);
    QZ_WV2_SLOT(put_NewWindow);
    QZ_WV2_SLOT(get_NewWindow);
    // TRUE says that the host has dealt with the request; with no window supplied through
    // put_NewWindow, none is opened.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
    QZ_WV2_SLOT(get_Uri);
    QZ_WV2_SLOT(get_PermissionKind);
    QZ_WV2_SLOT(get_IsUserInitiated);
    QZ_WV2_SLOT(get_State);
    // The state in force when the handler returns is the answer; left untouched, it is the default
    // one.
    virtual HRESULT STDMETHODCALLTYPE put_State(PermissionState state) = 0;
};
struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// A cursor that starts on the first header, if there is one. GetCurrentHeader needs a current
// header, so get_HasCurrentHeader is asked first; MoveNext then advances and reports in the same
// call whether another header follows.
struct ICoreWebView2HttpHeadersCollectionIterator : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has_current) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) = 0;
};
struct ICoreWebView2HttpRequestHeaders : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** values) = 0;
};
struct ICoreWebView2WebResourceRequest : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    QZ_WV2_SLOT(put_Uri);
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
    QZ_WV2_SLOT(put_Method);
    // The stream can be null for a request without a body, so a caller tests the pointer as well
    // as the HRESULT.
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
    QZ_WV2_SLOT(put_Content);
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};
// Declares no methods because the host only hands the pointer on, from CreateWebResourceResponse
// to put_Response. The type of its own keeps other interfaces from being passed by mistake.
struct ICoreWebView2WebResourceResponse : IUnknown {};
struct ICoreWebView2Deferral : IUnknown {
    // Ends the wait that GetDeferral began; until then the page's request stays pending.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    QZ_WV2_SLOT(get_Response);
    // When no response is set, the runtime carries on with the request as if it had not been
    // intercepted.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
    // Needed when the answer is not ready as Invoke returns. It must be taken during Invoke, and
    // the caller keeps a reference to the arguments to set the response later.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// Getter and setter alternate from slot 3, so the setter of pair n, counted from 0, is slot 4 +
// 2n: put_AreDevToolsEnabled belongs to pair 4 and is slot 12. The host sets the values before its
// first Navigate, so that the first page already runs under them.
struct ICoreWebView2Settings : IUnknown {
    QZ_WV2_SLOT(get_IsScriptEnabled);
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;
    QZ_WV2_SLOT(get_IsWebMessageEnabled);
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;
    QZ_WV2_SLOT(get_AreDefaultScriptDialogsEnabled);
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
    QZ_WV2_SLOT(get_IsStatusBarEnabled);
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;
    QZ_WV2_SLOT(get_AreDevToolsEnabled);
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;
    QZ_WV2_SLOT(get_AreDefaultContextMenusEnabled);
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;
    QZ_WV2_SLOT(get_AreHostObjectsAllowed);
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;
    QZ_WV2_SLOT(get_IsZoomControlEnabled);
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;
    QZ_WV2_SLOT(get_IsBuiltInErrorPageEnabled);
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
};

// The trailing numbers are vtable slots and can be checked by counting: IUnknown's three plus the
// declarations above. Events take an add and a remove slot each, so five pairs starting at slot 7
// put add_FrameNavigationStarting at 7 + 2 * 5 = 17.
struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    QZ_WV2_SLOT(get_Source);
    // Success means that the navigation was started, not that the page has loaded.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;  // 5
    QZ_WV2_SLOT(NavigateToString);
    // The runtime takes its own reference to the handler, so the caller may release its pointer
    // after registering. The token identifies the registration for the matching remove slot.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             Token* token) = 0;  // 7
    QZ_WV2_SLOT(remove_NavigationStarting);
    QZ_WV2_SLOT(add_ContentLoading);
    QZ_WV2_SLOT(remove_ContentLoading);
    QZ_WV2_SLOT(add_SourceChanged);
    QZ_WV2_SLOT(remove_SourceChanged);
    QZ_WV2_SLOT(add_HistoryChanged);
    QZ_WV2_SLOT(remove_HistoryChanged);
    QZ_WV2_SLOT(add_NavigationCompleted);
    QZ_WV2_SLOT(remove_NavigationCompleted);
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                                  Token* token) = 0;  // 17
    QZ_WV2_SLOT(remove_FrameNavigationStarting);
    QZ_WV2_SLOT(add_FrameNavigationCompleted);
    QZ_WV2_SLOT(remove_FrameNavigationCompleted);
    QZ_WV2_SLOT(add_ScriptDialogOpening);
    QZ_WV2_SLOT(remove_ScriptDialogOpening);
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                              Token* token) = 0;  // 23
    QZ_WV2_SLOT(remove_PermissionRequested);
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                        Token* token) = 0;  // 25
    QZ_WV2_SLOT(remove_ProcessFailed);
    QZ_WV2_SLOT(AddScriptToExecuteOnDocumentCreated);
    QZ_WV2_SLOT(RemoveScriptToExecuteOnDocumentCreated);
    QZ_WV2_SLOT(ExecuteScript);
    QZ_WV2_SLOT(CapturePreview);
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                            // 31
    // The text must be valid JSON; the page receives the parsed value in a message event, not the
    // text.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;  // 32
    QZ_WV2_SLOT(PostWebMessageAsString);
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             Token* token) = 0;  // 34
    QZ_WV2_SLOT(remove_WebMessageReceived);
    QZ_WV2_SLOT(CallDevToolsProtocolMethod);
    QZ_WV2_SLOT(get_BrowserProcessId);
    QZ_WV2_SLOT(get_CanGoBack);
    QZ_WV2_SLOT(get_CanGoForward);
    QZ_WV2_SLOT(GoBack);
    QZ_WV2_SLOT(GoForward);
    QZ_WV2_SLOT(GetDevToolsProtocolEventReceiver);
    QZ_WV2_SLOT(Stop);
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                             Token* token) = 0;  // 44
    QZ_WV2_SLOT(remove_NewWindowRequested);
    QZ_WV2_SLOT(add_DocumentTitleChanged);
    QZ_WV2_SLOT(remove_DocumentTitleChanged);
    QZ_WV2_SLOT(get_DocumentTitle);
    QZ_WV2_SLOT(AddHostObjectToScript);
    QZ_WV2_SLOT(RemoveHostObjectFromScript);
    QZ_WV2_SLOT(OpenDevToolsWindow);
    QZ_WV2_SLOT(add_ContainsFullScreenElementChanged);
    QZ_WV2_SLOT(remove_ContainsFullScreenElementChanged);
    QZ_WV2_SLOT(get_ContainsFullScreenElement);
    // Raised just for requests that a filter matches, so registering a handler has no effect
    // without AddWebResourceRequestedFilter.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                               Token* token) = 0;  // 55
    QZ_WV2_SLOT(remove_WebResourceRequested);
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                    WebResourceContext context) = 0;  // 57
};

struct ICoreWebView2Controller : IUnknown {
    QZ_WV2_SLOT(get_IsVisible);                                         // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;  // 4
    QZ_WV2_SLOT(get_Bounds);
    // The RECT goes by value, 16 bytes of argument, and is relative to the parent window's client
    // area.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;  // 6
    QZ_WV2_SLOT(get_ZoomFactor);
    QZ_WV2_SLOT(put_ZoomFactor);
    QZ_WV2_SLOT(add_ZoomFactorChanged);
    QZ_WV2_SLOT(remove_ZoomFactorChanged);
    QZ_WV2_SLOT(SetBoundsAndZoomFactor);
    QZ_WV2_SLOT(MoveFocus);
    QZ_WV2_SLOT(add_MoveFocusRequested);
    QZ_WV2_SLOT(remove_MoveFocusRequested);
    QZ_WV2_SLOT(add_GotFocus);
    QZ_WV2_SLOT(remove_GotFocus);
    QZ_WV2_SLOT(add_LostFocus);
    QZ_WV2_SLOT(remove_LostFocus);
    QZ_WV2_SLOT(add_AcceleratorKeyPressed);
    QZ_WV2_SLOT(remove_AcceleratorKeyPressed);
    QZ_WV2_SLOT(get_ParentWindow);
    QZ_WV2_SLOT(put_ParentWindow);
    QZ_WV2_SLOT(NotifyParentWindowPositionChanged);
    // Shuts the webview down explicitly, without waiting for the reference counts to reach zero.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                    // 24
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) = 0;  // 25
};

struct ICoreWebView2Environment : IUnknown {
    // A failure returned here means that creation did not begin; later failures arrive as the
    // handler's result.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    // The headers are one string with CRLF between the lines, and the content may be null for an
    // answer without a body.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                                LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;  // 4
};

#undef QZ_WV2_SLOT

// WebView2Loader.dll's exports (undecorated on both bitnesses).
using CreateEnvironmentWithOptionsFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, PCWSTR userDataFolder, IUnknown* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using GetBrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, LPWSTR* version);

}  // namespace qz::manager::webview2

// The IIDs of the handlers the manager implements, for __uuidof (and so for
// ComObject's QueryInterface).
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x4e8a3389, 0xc9d8,
                0x4bd2, 0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x6c4819f3, 0xc9b7,
                0x4260, 0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2WebMessageReceivedEventHandler, 0x57213f19, 0x00e6, 0x49fa, 0x8e,
                0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2NavigationStartingEventHandler, 0x9adbe429, 0xf36d, 0x432b, 0x9d,
                0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2NewWindowRequestedEventHandler, 0xd4c185fe, 0xc81c, 0x4989, 0x97,
                0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2PermissionRequestedEventHandler, 0x15e1c6a3, 0xc72a, 0x4df3, 0x91,
                0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2ProcessFailedEventHandler, 0x79e0aea4, 0x990b, 0x42d9, 0xaa, 0x1d,
                0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2WebResourceRequestedEventHandler, 0xab00b74c, 0x15f1, 0x4646, 0x80,
                0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71)
// The runtime's interfaces the manager asks a message's arguments and
// objects for.
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2WebMessageReceivedEventArgs, 0x0f99a40c, 0xe962, 0x4207, 0x9e, 0x92,
                0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2WebMessageReceivedEventArgs2, 0x06fc7ab7, 0xc90c, 0x4297, 0x93,
                0x89, 0x33, 0xca, 0x01, 0xcf, 0x6d, 0x5e)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2ObjectCollectionView, 0x0f36fd87, 0x4f69, 0x4415, 0x98, 0xda, 0x88,
                0x8f, 0x89, 0xfb, 0x9a, 0x33)
__CRT_UUID_DECL(qz::manager::webview2::ICoreWebView2File, 0xf2c19559, 0x6bc1, 0x4583, 0xa7, 0x57, 0x90, 0x02, 0x1b,
                0xe9, 0xaf, 0xec)
