// Settings read from the real registry (the test prefix's HKLM).
#include "channel/settings/instance_settings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace qz {
namespace {

// One registry value to write; type selects whether text or number is stored. The name is not
// copied, so it must outlive the Value, as the literals used here do.
struct Value {
    const wchar_t* name;
    DWORD type;
    std::wstring text;  // REG_SZ
    DWORD number = 0;   // REG_DWORD
};

Value dword(const wchar_t* name, DWORD v) { return {name, REG_DWORD, {}, v}; }
Value sz(const wchar_t* name, std::wstring v) { return {name, REG_SZ, std::move(v)}; }

// The result is ignored because a missing key is the normal case.
void delete_settings_key(REGSAM view) { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, view, 0); }

// Adds to a key that already exists, so values from an earlier call stay unless clear() runs
// first.
void write_settings_key(const std::vector<Value>& values, REGSAM view = KEY_WOW64_64KEY) {
    HKEY key = nullptr;
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    for (const auto& v : values) {
        // The size of a string is in bytes and includes the NUL: L"abc" is written as 8 bytes.
        LSTATUS r = v.type == REG_DWORD
                        ? RegSetValueExW(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number), 4)
                        : RegSetValueExW(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.text.c_str()),
                                         DWORD((v.text.size() + 1) * sizeof(wchar_t)));
        // EXPECT rather than ASSERT, so that the key is still closed after a failed write.
        EXPECT_EQ(r, ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

// The registry outlives the process, so the key is removed before each test, in case an earlier
// run was cut short, and again afterwards.
class InstanceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        // Both views are cleared because one case writes its values to the 32-bit view alone.
        delete_settings_key(KEY_WOW64_64KEY);
        delete_settings_key(KEY_WOW64_32KEY);
    }
};

const std::wstring kDefaults[4] = {L"QZ RIVU", L"QZ RIVU 2", L"QZ RIVU 3", L"QZ RIVU 4"};

// A value of the wrong type counts as missing, and a rejected name falls back to its default.
// Value names count from 1 and indexes from 0, so DisplayName2 sets index 1. In "visible cut to
// count", 0xE is binary 1110 and two cameras keep 10, which is 2.
TEST_F(InstanceSettingsTest, EdgeCases) {
    const std::wstring n64(64, L'n');
    struct Case {
        const char* what;
        std::optional<std::vector<Value>> values;  // none: no key at all
        uint32_t count, enabled, visible;
        std::wstring name1 = {};  // name of index 1; empty: the default
        // Settings in the 32-bit view must have no effect, so that case expects the same result as
        // no key.
        REGSAM view = KEY_WOW64_64KEY;
    } cases[] = {
        {"no key", std::nullopt, 1, 1, 1},
        {"empty key", std::vector<Value>{}, 1, 1, 1},
        {"count 9, mask 0xFF", std::vector{dword(L"InstanceCount", 9), dword(L"EnabledMask", 0xFF)}, 4, 15, 15},
        {"count 0", std::vector{dword(L"InstanceCount", 0)}, 1, 1, 1},
        {"count 2, mask 6", std::vector{dword(L"InstanceCount", 2), dword(L"EnabledMask", 6)}, 2, 2, 2},
        {"count as REG_SZ", std::vector{sz(L"InstanceCount", L"3")}, 1, 1, 1},
        {"mask 0 without visible", std::vector{dword(L"InstanceCount", 3), dword(L"EnabledMask", 0)}, 3, 0, 0},
        {"visible cut to count",
         std::vector{dword(L"InstanceCount", 2), dword(L"EnabledMask", 1), dword(L"VisibleMask", 0xE)}, 2, 1, 2},
        {"mask as REG_SZ", std::vector{dword(L"InstanceCount", 3), sz(L"EnabledMask", L"1")}, 3, 7, 7},
        {"32-bit view only",
         std::vector{dword(L"InstanceCount", 3), sz(L"DisplayName2", L"Other")},
         1,
         1,
         1,
         {},
         KEY_WOW64_32KEY},
        {"name of 64 units", std::vector{sz(L"DisplayName2", n64)}, 1, 1, 1, n64},
        {"name of 65 units", std::vector{sz(L"DisplayName2", n64 + L"n")}, 1, 1, 1},
        {"leading blank", std::vector{sz(L"DisplayName2", L" Studio")}, 1, 1, 1},
        {"inner tab", std::vector{sz(L"DisplayName2", L"Stu\tdio")}, 1, 1, 1},
        {"inner U+202E",
         std::vector{sz(L"DisplayName2",
                        L"Stu\x202E"
                        L"dio")},
         1, 1, 1},
        {"inner blank", std::vector{sz(L"DisplayName2", L"My Studio")}, 1, 1, 1, L"My Studio"},
        {"empty name", std::vector{sz(L"DisplayName2", L"")}, 1, 1, 1},
        {"name as REG_DWORD", std::vector{dword(L"DisplayName2", 7)}, 1, 1, 1},
        {"ends in a high surrogate", std::vector{sz(L"DisplayName2", L"Cam\xD83D")}, 1, 1, 1},
        {"lone low surrogate",
         std::vector{sz(L"DisplayName2",
                        L"C\xDE00"
                        L"am")},
         1, 1, 1},
        {"surrogate pair", std::vector{sz(L"DisplayName2", L"Cam \xD83D\xDE00")}, 1, 1, 1, L"Cam \xD83D\xDE00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        // nullopt leaves the key absent, while an empty vector creates a key without values; both
        // must read as defaults.
        if (c.values) write_settings_key(*c.values, c.view);
        const InstanceSettings s = read_instance_settings();
        EXPECT_EQ(s.instanceCount, c.count);
        // read_instance_count is called without the settings struct and must agree with it.
        EXPECT_EQ(read_instance_count(), c.count);
        EXPECT_EQ(s.enabledMask, c.enabled);
        EXPECT_EQ(s.visibleMask, c.visible);
        for (uint32_t i = 0; i < 4; ++i) {
            const std::wstring& want = (i == 1 && !c.name1.empty()) ? c.name1 : kDefaults[i];
            // The struct itself already holds the default in place of a rejected name, so direct
            // access and the accessor must match.
            EXPECT_EQ(s.displayNames[i], want) << "index " << i;
            EXPECT_EQ(instance_display_name(s, i), want) << "index " << i;
        }
    }
}

TEST_F(InstanceSettingsTest, NamesOfEveryIndexAndTheEnabledTest) {
    // Mask 0xF is cut to 7 by the count of 3, but names are not cut: DisplayName4 is still read
    // into index 3.
    write_settings_key({dword(L"InstanceCount", 3), dword(L"EnabledMask", 0xF), sz(L"DisplayName1", L"Front"),
                        sz(L"DisplayName4", L"Beyond the count")});
    const InstanceSettings s = read_instance_settings();
    EXPECT_EQ(s.displayNames[0], L"Front");
    EXPECT_EQ(s.displayNames[3], L"Beyond the count");
    // An index past the four names gives the plain default of index 0, not the stored "Front".
    EXPECT_EQ(instance_display_name(s, 4), L"QZ RIVU");
    // This overload takes no settings and still finds the stored name.
    EXPECT_EQ(instance_display_name(0), L"Front");
    EXPECT_EQ(s.enabledMask, 7u);
    EXPECT_TRUE(instance_enabled(s, 2));
    EXPECT_FALSE(instance_enabled(s, 3));  // bit 3 stored, but beyond the count
    EXPECT_FALSE(instance_enabled(s, 4));
}

TEST_F(InstanceSettingsTest, RegistryStrings) {
    // 40000 units and the NUL take 80002 bytes, since wchar_t has two bytes on Windows.
    write_settings_key({sz(L"Short", L"abc"), sz(L"Long", std::wstring(40000, L'x')), dword(L"Number", 5)});
    EXPECT_EQ(read_registry_string(kSettingsKey, L"Short"), L"abc");
    // An oversized string comes back empty, not shortened. Wrong type, missing value and missing
    // key give the same result, so a caller cannot tell them apart from a stored empty string.
    EXPECT_EQ(read_registry_string(kSettingsKey, L"Long"), L"");  // more than 65536 bytes
    EXPECT_EQ(read_registry_string(kSettingsKey, L"Number"), L"");
    EXPECT_EQ(read_registry_string(kSettingsKey, L"Missing"), L"");
    EXPECT_EQ(read_registry_string(L"SOFTWARE\\QZLAB\\Nowhere", L"Short"), L"");
}

}  // namespace
}  // namespace qz
