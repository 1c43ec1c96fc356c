// The blob cache on real Win32 files under Wine: the lock held by a second
// process, the share modes of open blobs, hard links, and a folder replaced
// by a directory link (a Unix symlink, which Wine shows as a reparse point
// by path).
#include "manager/release_content/blob_cache/blob_cache.h"
#include "manager/release_content/blob_cache/win_cache_files.h"
#include "testkit/child_process.h"
#include "testkit/file_bytes.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"
#include "testkit/wait_until.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace qz::content {
namespace {

namespace fs = std::filesystem;

// Only names the folder and clears what an earlier process with the same id left there; opening
// the cache creates it. The process id keeps parallel runs apart.
std::wstring temp_folder(const std::wstring& name) {
    wchar_t buffer[MAX_PATH];
    GetTempPathW(MAX_PATH, buffer);
    // GetTempPathW ends its result with a backslash, so the name follows directly.
    const std::wstring folder =
        std::wstring(buffer) + L"qz-cache-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    return folder;
}

BlobRef ref_of(const std::string& content) {
    return BlobRef{sha256_hex(content), content.size(), ReleaseMediaKind::Image};
}
std::wstring blob_in(const std::wstring& folder, const std::string& content) {
    const std::string key = sha256_hex(content);
    return folder + L"\\" + std::wstring(key.begin(), key.end()) + L".blob";
}

CacheResult<std::shared_ptr<BlobCache>> open_cache(const std::wstring& folder) {
    return open_blob_cache(folder, win_cache_file_system());
}

// Returns null when any step fails, so a test needs one check for the whole sequence. A blob that
// is already stored skips the write.
std::shared_ptr<BlobHandle> store(BlobCache& cache, const std::string& content) {
    auto writer = begin_blob(cache, ref_of(content));
    if (!writer) return nullptr;
    if (writer->pending() && !write_blob_chunk(*writer, content)) return nullptr;
    auto handle = commit_blob(*writer);
    return handle ? *handle : nullptr;
}

// Runs a Unix program through Wine (which starts it without waiting).
bool run_unix(const std::wstring& command_line) {
    // CreateProcessW may write to its command line, so it gets a mutable copy.
    std::wstring line = command_line;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Closing the handles does not end the program. True therefore means started, not finished.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

std::string unix_path(const std::wstring& dos) {
    using Fn = char*(CDECL*)(LPCWSTR);
    // Wine's kernel32 exports this function and Windows' own does not. There fn is null and the
    // result empty, which make_directory_link reports as failure.
    const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return {};
    char* path = fn(dos.c_str());
    if (!path) return {};
    std::string out = path;
    // The path lies on the process heap and belongs to the caller, so it is copied first and freed
    // here.
    HeapFree(GetProcessHeap(), 0, path);
    return out;
}

// A Unix directory symlink at `link` naming `target`.
bool make_directory_link(const std::wstring& target, const std::wstring& link) {
    const std::string t = unix_path(target), l = unix_path(link);
    if (t.empty() || l.empty()) return false;
    // Z: is Wine's usual drive for the Unix root. ln takes the existing target first and the new
    // link second; the quotes allow for spaces.
    const std::wstring line =
        L"Z:\\bin\\ln -s \"" + std::wstring(t.begin(), t.end()) + L"\" \"" + std::wstring(l.begin(), l.end()) + L"\"";
    // A started ln may not have run yet, so the link is polled for, up to 5 seconds, before a test
    // relies on it.
    return run_unix(line) &&
           testkit::wait_until([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; }, 5000);
}

}  // namespace
}  // namespace qz::content

// Runs in the second process of the lock test, with the cache folder and the signal scope as
// arguments. cache lives to the end of the body, so the folder stays locked until "release" is
// set. The wait is bounded at 30 seconds, so the child does not linger if the parent is gone.
QZ_TEST_HELPER(hold_blob_cache) {
    auto cache = qz::content::open_cache(args.at(0));
    if (!cache) return 2;
    testkit::NamedSignal(args.at(1), L"held").set();
    testkit::NamedSignal(args.at(1), L"release").wait(30000);
    return 0;
}

namespace qz::content {
namespace {

TEST(BlobCacheWine, CommitsReopensAndCleansUp) {
    const std::wstring folder = temp_folder(L"commit");
    {
        // The scope closes the cache and frees the folder lock before the files are planted and
        // the folder is opened again.
        auto cache = open_cache(folder);
        ASSERT_TRUE(cache);
        ASSERT_TRUE(store(**cache, "a picture"));
        EXPECT_EQ(testkit::read_bytes(blob_in((*cache)->folder(), "a picture")), "a picture");
    }
    // What a crash leaves: a ".part" and a cut blob.
    const std::string stale_key = sha256_hex("stale");
    testkit::write_bytes(folder + L"\\" + std::wstring(stale_key.begin(), stale_key.end()) + L".part", "sta");
    // 3 bytes under the key of "cut blob", so name and content disagree.
    testkit::write_bytes(blob_in(folder, "cut blob"), "cut");
    testkit::write_bytes(folder + L"\\readme.txt", "mine");
    auto cache = open_cache(folder);
    ASSERT_TRUE(cache) << content_error_text(content_error_of(cache.error()));
    EXPECT_EQ((*cache)->usage().entries, 1u);
    // Only readme.txt; the lock file is not counted.
    EXPECT_EQ((*cache)->usage().foreignCount, 1u);
    EXPECT_FALSE(fs::exists(folder + L"\\" + std::wstring(stale_key.begin(), stale_key.end()) + L".part"));
    EXPECT_FALSE(fs::exists(blob_in(folder, "cut blob")));
    EXPECT_TRUE(fs::exists(folder + L"\\readme.txt"));
    auto again = begin_blob(**cache, ref_of("a picture"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->stored());
}

TEST(BlobCacheWine, LockHeldByASecondProcess) {
    const std::wstring folder = temp_folder(L"lock");
    const std::wstring scope = testkit::signal_scope();
    testkit::NamedSignal held(scope, L"held"), release(scope, L"release");
    auto child = testkit::ChildProcess::spawn_helper("hold_blob_cache", {folder, scope});
    // The child signals only after its open succeeded. Trying earlier could win the lock here and
    // make the child fail instead.
    ASSERT_TRUE(held.wait(20000));
    auto refused = open_cache(folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CacheError::LockHeld);
    EXPECT_EQ(content_error_of(refused.error()), ContentError::Cache);
    release.set();
    // Setting "release" only asks the child to finish. Once it has ended, its lock is gone and the
    // open below can succeed.
    ASSERT_TRUE(child.wait(20000));
    EXPECT_EQ(child.exit_code(), 0u);
    EXPECT_TRUE(open_cache(folder));
}

TEST(BlobCacheWine, AnOpenBlobCannotBeChangedOrDeleted) {
    const std::wstring folder = temp_folder(L"share");
    auto cache = open_cache(folder);
    ASSERT_TRUE(cache);
    auto handle = store(**cache, "held blob");
    ASSERT_TRUE(handle);
    const std::wstring path = blob_in((*cache)->folder(), "held blob");

    // This request shares both reading and writing, so the violation comes from the cache's own
    // handle, which does not share writing.
    UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Deleting and renaming both need the open handles to share delete access, which the cache's
    // handle does not.
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExW(path.c_str(), (path + L".moved").c_str(), 0));
    // Shares reading only, which succeeds only while nobody has the blob open for writing. It thus
    // also shows that the cache holds a committed blob read-only.
    UniqueHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader);
    // This handle shares no delete access either and would block the removal below.
    reader.reset();

    // A held blob survives removal; once released it goes.
    remove_unused_blobs(**cache, {ref_of("held blob")});
    EXPECT_TRUE(fs::exists(path));
    handle.reset();
    remove_unused_blobs(**cache, {ref_of("held blob")});
    EXPECT_FALSE(fs::exists(path));

    // A part being written: nobody else writes it.
    auto pending = begin_blob(**cache, ref_of("pending"));
    ASSERT_TRUE(pending);
    const std::string key = sha256_hex("pending");
    const std::wstring part = (*cache)->folder() + L"\\" + std::wstring(key.begin(), key.end()) + L".part";
    // pending keeps the part open, so this fails even before the first chunk is written.
    UniqueHandle intruder(CreateFileW(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(intruder);
    // An explicit discard reports whether it worked, which dropping the writer could not.
    ASSERT_TRUE(discard_blob_writer(*pending));
    EXPECT_FALSE(fs::exists(part));
}

TEST(BlobCacheWine, AHardLinkedBlobIsRefused) {
    const std::wstring folder = temp_folder(L"hardlink");
    {
        // The cache is closed before the link is made, so the later refusal cannot come from the
        // lock.
        auto cache = open_cache(folder);
        ASSERT_TRUE(cache);
        ASSERT_TRUE(store(**cache, "linked"));
    }
    const std::wstring blob = blob_in(folder, "linked"), other = folder + L"-elsewhere";
    // Both names now refer to one file with a link count of 2. The bytes still match the key, so
    // the second link alone causes the refusal.
    ASSERT_TRUE(CreateHardLinkW(other.c_str(), blob.c_str(), nullptr));
    auto refused = open_cache(folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CacheError::Refused);
    // Neither name may be deleted, unlike a damaged blob, which the open removes.
    EXPECT_TRUE(fs::exists(blob));
    EXPECT_TRUE(fs::exists(other));
}

TEST(BlobCacheWine, AFolderReplacedByADirectoryLinkIsRefused) {
    const std::wstring base = temp_folder(L"junction");
    // temp_folder leaves the folder missing, and the link needs an existing parent.
    ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
    const std::wstring real = base + L"\\real";
    ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
    testkit::write_bytes(real + L"\\keep.txt", "keep");
    const std::wstring link = base + L"\\release-content";
    ASSERT_TRUE(make_directory_link(real, link));
    // By its path the link is a directory and a reparse point.
    EXPECT_EQ(GetFileAttributesW(link.c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));

    // First the cache folder itself is the link, then it is a plain name below one. "inner" does
    // not exist, so the refusal has to come before anything is created.
    for (const std::wstring& folder : {link, link + L"\\inner"}) {
        SCOPED_TRACE(std::string(folder.begin(), folder.end()));
        auto refused = open_cache(folder);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), CacheError::Refused);
    }
    EXPECT_TRUE(fs::exists(real + L"\\keep.txt"));
    // Checked through the real path: neither the lock file nor the subfolder was created behind
    // the link.
    EXPECT_FALSE(fs::exists(real + L"\\.release-content.lock"));
    EXPECT_FALSE(fs::exists(real + L"\\inner"));
}

}  // namespace
}  // namespace qz::content
