// The taskbar identity of a window on a property store of the test's own
// (Wine's SHGetPropertyStoreForWindow is a stub): the four AppUserModel
// properties set in order, the relaunch icon without the .ico file, a
// failure that clears what was set, and the clean-up when the window goes.
#include "manager/win/taskbar_identity.h"

#include "channel/win32/module_path.h"
#include "manager/core/app_identity.h"

#include <propkey.h>
#include <propvarutil.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::manager::test {
namespace {

// Records every SetValue: the property id and the text (empty for VT_EMPTY).
class RecordingStore : public IPropertyStore {
public:
    std::vector<std::pair<DWORD, std::wstring>> sets;
    int failAt = -1;  // that SetValue fails

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_IPropertyStore) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY, PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override {
        if (static_cast<int>(sets.size()) == failAt) {
            failAt = -1;
            return E_ACCESSDENIED;
        }
        EXPECT_TRUE(IsEqualGUID(key.fmtid, PKEY_AppUserModel_ID.fmtid));
        sets.emplace_back(key.pid, value.vt == VT_LPWSTR ? value.pwszVal : L"");
        EXPECT_TRUE(value.vt == VT_LPWSTR || value.vt == VT_EMPTY);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return S_OK; }

    ULONG refs = 1;
};

class TaskbarIdentity : public ::testing::Test {
protected:
    TaskbarIdentity() {
        window = CreateWindowExW(0, L"STATIC", L"t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        stores = [this](HWND, IPropertyStore** out) {
            store.AddRef();
            *out = &store;
            return S_OK;
        };
    }
    ~TaskbarIdentity() override {
        if (IsWindow(window)) DestroyWindow(window);
    }

    RecordingStore store;
    HWND window = nullptr;
    PropertyStoreSource stores;
};

TEST_F(TaskbarIdentity, SetsTheFourPropertiesAndClearsThemWhenTheWindowGoes) {
    const std::wstring exe = module_file_path(nullptr);
    ASSERT_EQ(set_taskbar_identity(window, L"栖岚摄像头管理器", stores), "");
    const std::vector<std::pair<DWORD, std::wstring>> set = {
        {2, L"\"" + exe + L"\""},
        {3, exe + L",-32512"},  // no QZVCAM-1.2.9.ico beside the test binary
        {4, L"栖岚摄像头管理器"},
        {5, kAppIdentifier},
    };
    EXPECT_EQ(store.sets, set);
    // A second call (a DPI change, a retitle) installs nothing twice.
    store.sets.clear();
    ASSERT_EQ(set_taskbar_identity(window, L"QZ RIVU Manager", stores), "");
    EXPECT_EQ(store.sets.at(2).second, L"QZ RIVU Manager");

    store.sets.clear();
    DestroyWindow(window);
    const std::vector<std::pair<DWORD, std::wstring>> cleared = {{5, L""}, {2, L""}, {3, L""}, {4, L""}};
    EXPECT_EQ(store.sets, cleared);
}

TEST_F(TaskbarIdentity, AFailedPropertyClearsWhatWasSet) {
    store.failAt = 2;  // the display name
    EXPECT_EQ(set_taskbar_identity(window, L"x", stores), "0x80070005");
    ASSERT_EQ(store.sets.size(), 6u);
    EXPECT_EQ(store.sets[2], (std::pair<DWORD, std::wstring>{5, L""}));
    EXPECT_EQ(store.sets[5], (std::pair<DWORD, std::wstring>{4, L""}));
}

}  // namespace
}  // namespace qz::manager::test
