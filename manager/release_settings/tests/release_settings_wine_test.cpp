// Where the Wine test build's manager takes its release settings from: the
// file that QZ_MANAGER_RELEASE_SETTINGS names, else the shipped values.
#include "manager/release_settings/release_settings_source.h"
#include "testkit/file_bytes.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace qz::manager {
namespace {

// GetTempPathW returns a path that ends in a backslash, so the name is appended directly.
std::wstring temp_file(const wchar_t* name) {
    wchar_t buffer[MAX_PATH];
    GetTempPathW(MAX_PATH, buffer);
    return std::wstring(buffer) + name;
}

// The variable belongs to the whole process, so it is cleared when the test's scope ends. The
// destructor also runs when a failed ASSERT returns early, which keeps one test's path from
// reaching the next.
struct OverrideVariable {
    explicit OverrideVariable(const std::wstring& value) {
        // A null value deletes the variable, so an empty string here stands for the case where
        // none is set.
        SetEnvironmentVariableW(L"QZ_MANAGER_RELEASE_SETTINGS", value.empty() ? nullptr : value.c_str());
    }
    ~OverrideVariable() { SetEnvironmentVariableW(L"QZ_MANAGER_RELEASE_SETTINGS", nullptr); }
};

TEST(ReleaseSettingsSource, ReadsTheFileTheVariableNames) {
    const std::wstring path = temp_file(L"qz-release-settings.json");
    testkit::write_bytes(path, R"({"apiHost":"localhost:8443","readTimeoutMs":3000})");
    OverrideVariable variable(path);
    const auto loaded = load_release_settings();
    ASSERT_TRUE(std::holds_alternative<ReleaseSettings>(loaded));
    const auto& s = std::get<ReleaseSettings>(loaded);
    EXPECT_EQ(s.hosts.apiHost, "localhost:8443");
    EXPECT_EQ(s.timeouts.read.count(), 3000);
    // The file does not mention downloadsHost, so it must still hold the shipped value: the file
    // is laid over the settings and does not replace them.
    EXPECT_EQ(s.hosts.downloadsHost, shipped_release_settings().hosts.downloadsHost);
}

TEST(ReleaseSettingsSource, NoVariableOrNoFileGivesTheShippedValues) {
    // The two values take different early returns in load_release_settings(): without a variable
    // the path is empty, and with the second one the file cannot be opened. That needs no file of
    // this name in the temp folder.
    for (const std::wstring& value : {std::wstring(), temp_file(L"qz-no-such-settings.json")}) {
        OverrideVariable variable(value);
        const auto loaded = load_release_settings();
        ASSERT_TRUE(std::holds_alternative<ReleaseSettings>(loaded));
        EXPECT_EQ(std::get<ReleaseSettings>(loaded).hosts.apiHost, shipped_release_settings().hosts.apiHost);
    }
}

TEST(ReleaseSettingsSource, ARefusedFileSaysWhy) {
    const std::wstring path = temp_file(L"qz-bad-release-settings.json");
    testkit::write_bytes(path, R"({"apiHots":"x"})");
    OverrideVariable variable(path);
    const auto loaded = load_release_settings();
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    // The message quotes the offending key, so whoever wrote the file can find the typo; the test
    // looks for the key and leaves the wording free.
    EXPECT_NE(std::get<std::string>(loaded).find("apiHots"), std::string::npos);
}

}  // namespace
}  // namespace qz::manager
