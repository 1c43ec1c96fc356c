#include "manager/web_host/dropped_files.h"

#include "channel/win32/win_handle.h"
#include "manager/core/wide_text.h"

#include <wrl/client.h>

namespace qz::manager {

using Microsoft::WRL::ComPtr;
using namespace webview2;

std::optional<std::vector<std::string>> dropped_paths(ICoreWebView2WebMessageReceivedEventArgs* args) {
    ComPtr<ICoreWebView2WebMessageReceivedEventArgs2> withObjects;
    ComPtr<ICoreWebView2ObjectCollectionView> objects;
    UINT32 count = 0;
    if (!args || FAILED(args->QueryInterface(IID_PPV_ARGS(withObjects.GetAddressOf()))) ||
        FAILED(withObjects->get_AdditionalObjects(objects.GetAddressOf())) || !objects ||
        FAILED(objects->get_Count(&count)) || count == 0)
        return std::nullopt;
    std::vector<std::string> paths;
    for (UINT32 k = 0; k < count; ++k) {
        ComPtr<IUnknown> object;
        ComPtr<ICoreWebView2File> file;
        if (FAILED(objects->GetValueAtIndex(k, object.GetAddressOf())) || !object || FAILED(object.As(&file))) continue;
        LPWSTR path = nullptr;
        const HRESULT got = file->get_Path(&path);
        const UniqueCoTaskMem<wchar_t> owned(path);
        if (SUCCEEDED(got) && path) paths.push_back(narrow(path));
    }
    return paths;
}

}  // namespace qz::manager
