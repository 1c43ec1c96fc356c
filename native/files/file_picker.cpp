#include "native/files/file_picker.h"

#include "native/files/pick_start.h"

#include "channel/win32/win_handle.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <cwchar>
#include <string>

namespace qz {
namespace {

using Microsoft::WRL::ComPtr;

constexpr char kOwnerGone[] = "管理器窗口已关闭，请重新打开后选择文件。";
constexpr char kNoChooserWindow[] = "无法打开系统选择窗口，可直接粘贴或拖入路径。";
constexpr char kChooserUnavailable[] = "系统选择器不可用，可直接粘贴或拖入路径。";
constexpr char kPathUnreadable[] = "未能读取所选路径，请重试。";
// No room for an answer: the caller's arguments are wrong.
constexpr char kNoOutput[] = "选择参数无效。";

// FOS_FORCEFILESYSTEM limits the choice to items with a file system path, which pick asks for at
// the end; FOS_NOCHANGEDIR keeps the process's current directory as it was.
constexpr FILEOPENDIALOGOPTIONS kFolderOptions =
    FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR | FOS_DONTADDTORECENT;
constexpr FILEOPENDIALOGOPTIONS kFileOptions =
    FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR | FOS_DONTADDTORECENT;
constexpr wchar_t kMediaPattern[] = L"*.png;*.jpg;*.jpeg;*.bmp;*.mp4;*.mov;*.m4v;*.mkv";

// Windows reuses handle values, so a live window is not enough: it must also belong to the
// expected process.
bool owned_by(HWND owner, uint32_t pid) {
    if (!IsWindow(owner)) return false;
    DWORD window_pid = 0;
    GetWindowThreadProcessId(owner, &window_pid);
    return window_pid == pid;
}

// The start folder and file name from `initial`; every failure is ignored.
void set_start(IFileOpenDialog* dialog, bool folder, const wchar_t* initial) {
    if (!initial || !*initial) return;
    std::wstring start;
    const DWORD attributes = GetFileAttributesW(initial);
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        start = initial;
        // GetFileAttributesW takes either slash, but the shell's path parser below needs
        // backslashes.
        std::replace(start.begin(), start.end(), L'/', L'\\');
    } else {
        // For an existing C:/a/b.png, file mode fills in b.png and opens C:\a; folder mode takes
        // only C:\a.
        PickPathParts parts = split_pick_path(initial);
        if (!folder && !parts.name.empty()) dialog->SetFileName(parts.name.c_str());
        start = std::move(parts.parent);
    }
    if (start.empty()) return;
    const DWORD start_attributes = GetFileAttributesW(start.c_str());
    if (start_attributes == INVALID_FILE_ATTRIBUTES || !(start_attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    ComPtr<IShellItem> item;
    if (SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(&item))))
        dialog->SetFolder(item.Get());
}

PickOutcome pick(HWND owner, bool folder, bool english, const wchar_t* initial, wchar_t* out, uint32_t out_chars) {
    ComPtr<IFileOpenDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
    if (SUCCEEDED(hr)) hr = dialog->SetOptions(folder ? kFolderOptions : kFileOptions);
    if (SUCCEEDED(hr) && !folder) {
        const COMDLG_FILTERSPEC type{english ? L"Images and H.264/H.265 videos" : L"图片和 H.264/H.265 视频",
                                     kMediaPattern};
        hr = dialog->SetFileTypes(1, &type);
    }
    if (FAILED(hr)) return {0, kChooserUnavailable};
    const wchar_t* title = folder ? (english ? L"Select a media folder" : L"选择素材文件夹")
                                  : (english ? L"Select an image or video" : L"选择图片或视频");
    dialog->SetTitle(title);
    set_start(dialog.Get(), folder, initial);

    hr = dialog->Show(owner);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {1, nullptr};
    if (FAILED(hr)) return {0, kChooserUnavailable};
    ComPtr<IShellItem> item;
    UniqueCoTaskMem<wchar_t> path;
    if (FAILED(dialog->GetResult(&item)) || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path)
        return {0, kPathUnreadable};
    const size_t length = wcslen(path.get());
    // A path that does not fit is a failure the caller must be able to tell
    // (not a stale text): it gets the path text as well.
    if (length + 1 > out_chars) return {0, kPathUnreadable};
    // The count includes the NUL: a path of 20 characters needs out_chars of at least 21.
    std::wmemcpy(out, path.get(), length + 1);
    return {1, nullptr};
}

}  // namespace

PickOutcome pick_path(HWND owner, uint32_t owner_pid, bool folder, bool english, const wchar_t* initial, wchar_t* out,
                      uint32_t out_chars) noexcept {
    if (!out || out_chars < 2) return {0, kNoOutput};
    out[0] = L'\0';
    if (!owned_by(owner, owner_pid)) return {0, kOwnerGone};
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return {0, kNoChooserWindow};
    const ComApartment apartment(true);  // released after the dialog
    try {
        return pick(owner, folder, english, initial, out, out_chars);
    } catch (...) {  // an allocation of the start position
        out[0] = L'\0';
        return {0, kChooserUnavailable};
    }
}

}  // namespace qz
