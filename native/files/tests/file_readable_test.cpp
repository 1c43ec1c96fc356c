// Readability of a file while another process writes it (Wine enforces the
// sharing modes across processes).
#include "native/files/file_readable.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Nothing is created here. GetTempPathW ends the folder with a backslash, so the name is appended
// directly, and the process id keeps test runs in parallel from meeting on one path.
std::wstring temp_path(const wchar_t* name) {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + L"qz-readable-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

}  // namespace

// args: scope, path. Opens the file for writing as a copier does (sharing
// reads) and holds it until "go".
QZ_TEST_HELPER(write_file_until_go) {
    qz::UniqueHandle file(CreateFileW(args.at(1).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without the file "open" is never set, so the test stops at its first wait instead of
    // checking a file nobody holds.
    if (!file) return 1;
    DWORD written = 0;
    WriteFile(file.get(), "partial", 7, &written, nullptr);
    // Signalled only once the handle is open and the write has been tried, so the test's first
    // check cannot run ahead of it.
    testkit::NamedSignal(args.at(0), L"open").set();
    // The limit lets this process end by itself when the test fails before it sets "go".
    testkit::NamedSignal(args.at(0), L"go").wait(60000);
    return 0;
}

TEST(FileReadable, WrittenByAnotherProcessThenClosed) {
    const std::wstring path = temp_path(L"copy.bin");
    const std::wstring scope = testkit::signal_scope();
    testkit::NamedSignal open(scope, L"open"), go(scope, L"go");
    auto writer = testkit::ChildProcess::spawn_helper("write_file_until_go", {scope, path});
    ASSERT_TRUE(open.wait(30000));
    EXPECT_FALSE(qz::file_readable(path.c_str())) << "held open for writing";
    go.set();
    // The exit, not the "go" signal, proves that the handle is closed; checking right after
    // go.set() would race with the helper.
    ASSERT_TRUE(writer.wait(30000));
    EXPECT_EQ(writer.exit_code(), 0u);
    EXPECT_TRUE(qz::file_readable(path.c_str())) << "after the writer closed it";
    DeleteFileW(path.c_str());
}

TEST(FileReadable, OnlyExistingFiles) {
    const std::wstring dir = temp_path(L"folder");
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    const std::wstring missing = temp_path(L"missing.png");
    struct Case {
        const char* what;
        const wchar_t* path;
    } cases[] = {
        {"a folder", dir.c_str()}, {"a missing file", missing.c_str()}, {"an empty path", L""}, {"null", nullptr}};
    for (const Case& c : cases) EXPECT_FALSE(qz::file_readable(c.path)) << c.what;
    RemoveDirectoryW(dir.c_str());
}
