// The paths of files the page posts with a drop, read from message
// arguments made here as the runtime hands them over (the runtime cannot
// run under Wine): files in order, null entries and other objects skipped,
// and an ordinary message or an older runtime's arguments read as no drop.
#include "manager/web_host/dropped_files.h"

#include "channel/win32/com_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::manager {
namespace {

using Microsoft::WRL::ComPtr;
using namespace webview2;

LPWSTR task_copy(const std::wstring& text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    wcscpy(copy, text.c_str());
    return copy;
}

class File final : public ComObject<File, ICoreWebView2File> {
public:
    explicit File(std::wstring path) : path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) override {
        *path = task_copy(path_);
        return S_OK;
    }

private:
    std::wstring path_;
};

class Objects final : public ComObject<Objects, ICoreWebView2ObjectCollectionView> {
public:
    explicit Objects(std::vector<ComPtr<IUnknown>> items) : items_(std::move(items)) {}
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
        *count = static_cast<UINT32>(items_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) override {
        if (index >= items_.size()) return E_INVALIDARG;
        *value = items_[index].Get();
        if (*value) (*value)->AddRef();
        return S_OK;
    }

private:
    std::vector<ComPtr<IUnknown>> items_;
};

// Arguments of a message; `objects` null: those of a runtime before 113.
template <class Face>
class Args final : public ComObject<Args<Face>, Face> {
public:
    explicit Args(ComPtr<Objects> objects) : objects_(std::move(objects)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        *source = task_copy(L"http://qzvcam-manager.localhost/");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        *json = task_copy(LR"({"kind":"drop"})");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** objects) {
        *objects = objects_.Get();
        if (*objects) (*objects)->AddRef();
        return S_OK;
    }

private:
    ComPtr<Objects> objects_;
};
using NewArgs = Args<ICoreWebView2WebMessageReceivedEventArgs2>;
using OldArgs = Args<ICoreWebView2WebMessageReceivedEventArgs>;

TEST(DroppedFiles, FilesInOrderOthersSkipped) {
    // Not a file: an object of another interface.
    ComPtr<IUnknown> notAFile = Objects::create(std::vector<ComPtr<IUnknown>>{});
    const auto objects = Objects::create(
        std::vector<ComPtr<IUnknown>>{File::create(L"C:\\媒体\\a.png"), nullptr, notAFile, File::create(L"D:\\clips")});
    const auto paths = dropped_paths(NewArgs::create(objects).Get());
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, (std::vector<std::string>{"C:\\\xe5\xaa\x92\xe4\xbd\x93\\a.png", "D:\\clips"}));

    // Objects that hold no file: a drop of nothing, still no ordinary message.
    const auto none = dropped_paths(NewArgs::create(Objects::create(std::vector<ComPtr<IUnknown>>{nullptr})).Get());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(DroppedFiles, OrdinaryMessagesAndOlderRuntimesAreNoDrop) {
    EXPECT_FALSE(dropped_paths(NewArgs::create(Objects::create(std::vector<ComPtr<IUnknown>>{})).Get()));
    EXPECT_FALSE(dropped_paths(NewArgs::create(nullptr).Get()));
    EXPECT_FALSE(dropped_paths(OldArgs::create(nullptr).Get()));
    EXPECT_FALSE(dropped_paths(nullptr));
}

}  // namespace
}  // namespace qz::manager
