// QZVCAMNative through its exports: every name, the answers to bad
// arguments, the per-thread last-error text, the settings snapshot and the
// version resource.
#include "native/include/qzvcam_native.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises QZVCAMNative.dll from the client's side: its exact export names, its version resource,
// its answers to bad arguments, its error text per thread and its settings snapshot. Names and
// version are read from the module's headers and resources, the rest by calling the exports. A
// thread's error text outlives the call that set it, so the text checks run on new threads. The
// snapshot test writes real registry values, which SettingsKey must keep in place until the last
// query.
constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\QZLAB\\QZ RIVU";

const std::vector<std::string> kExports = {
    "qz_admin",         "qz_allowed",       "qz_apps",         "qz_error",      "qz_inspect",
    "qz_media_create",  "qz_media_destroy", "qz_media_idle",   "qz_media_next", "qz_media_open",
    "qz_media_present", "qz_media_publish", "qz_media_render", "qz_media_stop", "qz_pick",
    "qz_presence",      "qz_readable",      "qz_settings",     "qz_usage",      "qz_visibility",
};

std::wstring dll_path() { return testkit::executable_dir() + L"QZVCAMNative.dll"; }

// The names in the module's export directory.
std::vector<std::string> exported_names(HMODULE module) {
    // The handle of a loaded module is its base address, and the headers give offsets from that
    // base. The walk goes from the DOS header to the NT headers, then to the export directory and
    // its name table. It needs a mapped image, not the bytes of the file.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::vector<std::string> out;
    // Each table entry is itself an offset to a name. A function exported by ordinal alone has no
    // entry and would not show up here.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) out.emplace_back(reinterpret_cast<const char*>(base + names[i]));
    std::sort(out.begin(), out.end());
    return out;
}

// Gives a test an empty settings key and deletes it afterwards, so values neither come in from an
// earlier run nor stay behind for the next test.
class SettingsKey {
public:
    SettingsKey() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettingsKey);
        // KEY_WOW64_64KEY selects the 64-bit registry view whatever the bitness of the test
        // program.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        key_.put(), nullptr);
    }
    ~SettingsKey() {
        // Closed before the delete, because Windows removes a deleted key only once its last open
        // handle is closed.
        key_.reset();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettingsKey);
    }
    void dword(const wchar_t* name, DWORD value) {
        RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    void text(const wchar_t* name, const std::wstring& value) {
        // The size is in bytes and includes the terminator: a name of 64 characters is written as
        // 65 * 2 = 130 bytes.
        RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    }

private:
    qz::UniqueRegKey key_;
};

// The text is copied into seen while the new thread is still alive, since the pointer refers to
// that thread's own text.
std::string text_on_new_thread() {
    std::string seen;
    std::thread([&] { seen = qz_error(); }).join();
    return seen;
}

}  // namespace

TEST(NativeExports, EveryExportByNameAndNoOther) {
    const qz::UniqueModule module(LoadLibraryW(dll_path().c_str()));
    ASSERT_TRUE(module) << GetLastError();
    for (const std::string& name : kExports)
        EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(module.get(), name.c_str())), nullptr) << name;
    EXPECT_EQ(exported_names(module.get()), kExports);
}

TEST(NativeExports, ProductVersionResource) {
    const std::wstring path = dll_path();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwProductVersionMS, (1u << 16) | 2u);
    EXPECT_EQ(fixed->dwProductVersionLS, 9u << 16);
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, L"1.2.9");
}

TEST(NativeExports, BadArgumentsAnswerWithoutTouchingTheOutput) {
    // The sevens make a stray write visible. Instances run from 0 to 3, so 4 is the first bad one.
    InstanceUsage usage{7, 7, 7};
    EXPECT_EQ(qz_usage(4, &usage), 0);
    EXPECT_EQ(usage.producer, 7u);
    EXPECT_EQ(usage.busy, 7u);
    EXPECT_EQ(qz_usage(0, nullptr), 0);

    AppEntry apps[2];
    std::memset(apps, 0xA5, sizeof apps);
    EXPECT_EQ(qz_apps(4, apps, 2), 0u);
    EXPECT_EQ(qz_apps(0, apps, 0), 0u);
    EXPECT_EQ(apps[0].pid, 0xA5A5A5A5u) << "nothing written";
    EXPECT_EQ(qz_allowed(4), 0);

    // One fault per row: an unknown op, instance 4 for enable and for rename, and a rename without
    // a name. The expected 87 is ERROR_INVALID_PARAMETER.
    struct AdminCase {
        uint32_t op, instance;
        const wchar_t* name;
    } admin[] = {{3, 0, L"x"}, {AdminOpEnable, 4, nullptr}, {AdminOpRename, 4, L"x"}, {AdminOpRename, 0, nullptr}};
    for (const AdminCase& c : admin) EXPECT_EQ(qz_admin(c.op, c.instance, 1, c.name), 87u) << c.op << "/" << c.instance;

    qz_media_destroy(nullptr);
    EXPECT_EQ(qz_presence(), 0);
}

TEST(NativeExports, LastErrorTextBelongsToItsThread) {
    EXPECT_EQ(text_on_new_thread(), "") << "a thread that never called the library";

    // Thread A fails; thread B's text is not touched, and B's own failure
    // does not change A's.
    std::string a_text, b_before, b_after, a_after;
    std::thread a([&] {
        EXPECT_EQ(qz_media_open(nullptr, L"x.png", 1), 0);
        a_text = qz_error();
        // Thread b runs inside a, so a is alive and already holds a text when b first looks at its
        // own. The two failures must have different texts for the comparison below to tell them
        // apart.
        std::thread b([&] {
            b_before = qz_error();
            wchar_t out[8];
            EXPECT_EQ(qz_pick(nullptr, 0, 0, 0, nullptr, out, 8), 0);
            b_after = qz_error();
        });
        b.join();
        a_after = qz_error();
    });
    a.join();
    EXPECT_FALSE(a_text.empty());
    EXPECT_EQ(b_before, "");
    EXPECT_FALSE(b_after.empty());
    EXPECT_NE(b_after, a_text);
    EXPECT_EQ(a_after, a_text);

    // qz_settings keeps an earlier text on success and sets its own on failure.
    std::thread([&] {
        EXPECT_EQ(qz_media_publish(nullptr), 0);
        const std::string before = qz_error();
        DeviceSettings settings;
        EXPECT_EQ(qz_settings(&settings), 1);
        EXPECT_EQ(std::string(qz_error()), before);
        EXPECT_EQ(qz_settings(nullptr), 0);
        EXPECT_STREQ(qz_error(), "状态读取失败。");
    }).join();
}

TEST(NativeExports, SettingsSnapshot) {
    SettingsKey key;
    key.dword(L"InstanceCount", 3);
    key.dword(L"EnabledMask", 0b1101);  // bit 3 lies beyond the count
    key.dword(L"VisibleMask", 0b001);
    key.text(L"DisplayName2", L"演播室");
    key.text(L"DisplayName3", std::wstring(64, L'n'));
    key.text(L"DisplayName4", std::wstring(65, L'n'));  // too long: the default name

    DeviceSettings s;
    // The pattern makes sure that the zeros checked behind the names were written by the call.
    std::memset(&s, 0xCD, sizeof s);
    ASSERT_EQ(qz_settings(&s), 1);
    EXPECT_EQ(s.instanceCount, 3u);
    // Cut to the three instances that exist: 0b1101 & 0b111 = 0b101. The names are not cut, as the
    // fourth entry still gets its default.
    EXPECT_EQ(s.enabledMask, 0b101u);
    EXPECT_EQ(s.visibleMask, 0b001u);
    // Registry names count from 1 and the array from 0, so DisplayName2 lands in entry 1.
    // DisplayName1 was not written, which leaves entry 0 with the default, without a number.
    EXPECT_STREQ(s.displayNames[0], L"QZ RIVU");
    EXPECT_STREQ(s.displayNames[1], L"演播室");
    EXPECT_EQ(std::wstring(s.displayNames[2]), std::wstring(64, L'n'));
    EXPECT_STREQ(s.displayNames[3], L"QZ RIVU 4");
    // Zero-filled behind every name.
    for (const auto& name : s.displayNames)
        for (size_t k = wcslen(name); k < QZ_DISPLAY_NAME_CHARS; ++k) ASSERT_EQ(name[k], L'\0');

    EXPECT_EQ(qz_visibility(), 0b101u);
    // Follows the cut mask 0b101: instances 0 and 2 are allowed, and 3 is not, although its bit
    // was set in the registry.
    const int32_t allowed[] = {1, 0, 1, 0};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(qz_allowed(i), allowed[i]) << i;
}
