// The blob cache over the in-memory file seam: what a crash leaves behind,
// limits, eviction, links and locks, and concurrent readers and writers.
#include "manager/release_content/blob_cache/blob_cache.h"
#include "manager/release_content/blob_cache/cache_paths.h"
#include "manager/release_content/blob_cache/tests/fake_cache_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace qz::content {
namespace {

using test::FakeCacheFileSystem;

const std::wstring kFolder = L"C:\\work\\data\\release-content";

// Key and size both come from the content, so a ref built here matches its bytes. Tests that need
// a wrong size or an invalid key fill in a BlobRef by hand.
BlobRef ref_of(const std::string& content, ReleaseMediaKind kind = ReleaseMediaKind::Image) {
    return BlobRef{sha256_hex(content), content.size(), kind};
}

// Widens char by char, which is right only for ASCII such as the hex digits of a key.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::wstring blob_file(const std::string& content) { return kFolder + L"\\" + wide(sha256_hex(content)) + L".blob"; }
std::wstring part_file(const std::string& content) { return kFolder + L"\\" + wide(sha256_hex(content)) + L".part"; }

class BlobCacheTest : public ::testing::Test {
protected:
    // Kept across the open() calls of a test, so a second cache sees the files the first one left,
    // as after a restart.
    std::shared_ptr<FakeCacheFileSystem> fs = std::make_shared<FakeCacheFileSystem>();

    std::shared_ptr<BlobCache> open(BlobCacheLimits limits = {}) {
        auto cache = open_blob_cache(kFolder, fs, limits);
        EXPECT_TRUE(cache) << (cache ? "" : content_error_text(content_error_of(cache.error())));
        return cache ? *cache : nullptr;
    }

    // Inconsistent is only a filler for an open that wrongly succeeded; EXPECT_FALSE has failed
    // the test by then. The local cache is gone on return, so its lock does not outlast the call.
    CacheError open_error(BlobCacheLimits limits = {}) {
        auto cache = open_blob_cache(kFolder, fs, limits);
        EXPECT_FALSE(cache);
        return cache ? CacheError::Inconsistent : cache.error();
    }

    // Takes both kinds of writer: a pending one gets the content as a single chunk, one for a
    // stored blob goes straight to commit. Keeping the returned handle holds the blob; dropping it
    // leaves the blob open to eviction.
    std::shared_ptr<BlobHandle> store(BlobCache& cache, const std::string& content) {
        auto writer = begin_blob(cache, ref_of(content));
        EXPECT_TRUE(writer);
        if (!writer) return nullptr;
        if (writer->pending()) {
            EXPECT_TRUE(write_blob_chunk(*writer, content));
        }
        auto handle = commit_blob(*writer);
        EXPECT_TRUE(handle);
        return handle ? *handle : nullptr;
    }

    // Lets a test plant files before the first open; the fake's add_directory and add_file do not
    // create parents.
    void prepare_folder() {
        fs->add_directory(L"C:\\work\\data");
        fs->add_directory(kFolder);
    }
};

TEST_F(BlobCacheTest, CommitsAndReopensAVerifiedBlob) {
    {
        // The inner scope ends the handle and the cache, which gives up the folder lock. Without
        // it the second open() would get LockHeld.
        auto cache = open();
        ASSERT_TRUE(cache);
        EXPECT_TRUE(fs->exists(kFolder + L"\\.release-content.lock"));
        auto handle = store(*cache, "picture bytes");
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->key(), sha256_hex("picture bytes"));
        char buffer[8] = {};
        // Offset 8 skips "picture " and leaves 5 of the 13 bytes, so a buffer of 8 gets a short
        // read of 5.
        auto got = handle->read_at(8, buffer, sizeof buffer);
        ASSERT_TRUE(got);
        EXPECT_EQ(std::string(buffer, *got), "bytes");
        EXPECT_EQ(fs->content(blob_file("picture bytes")), "picture bytes");
        EXPECT_FALSE(fs->exists(part_file("picture bytes")));
    }
    auto cache = open();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->usage().entries, 1u);
    EXPECT_EQ(cache->usage().storedBytes, 13u);
    // Handed out again without a download.
    auto writer = begin_blob(*cache, ref_of("picture bytes"));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->stored());
}

TEST_F(BlobCacheTest, OpenCleansWhatACrashLeft) {
    prepare_folder();
    const std::string good = "good blob", half = "half-written blob";
    fs->add_file(blob_file(good), good);
    fs->add_file(part_file("stale"), "sta");
    fs->add_file(blob_file(half), half.substr(0, 4));               // cut short: size mismatch
    fs->add_file(blob_file("other"), "changed!");                   // content of another key
    fs->add_file(blob_file("empty"), "");                           // 0 bytes
    // 50 MiB is 52,428,800 bytes, so this is one byte too many.
    fs->add_file(blob_file("huge"), std::string(52'428'801, 'h'));  // over 50 MiB
    fs->add_file(kFolder + L"\\notes.txt", "mine");                 // foreign: kept, counted
    fs->add_directory(kFolder + L"\\subfolder");                    // foreign too
    auto cache = open();
    ASSERT_TRUE(cache);
    EXPECT_TRUE(fs->exists(blob_file(good)));
    for (const std::wstring& gone :
         {part_file("stale"), blob_file(half), blob_file("other"), blob_file("empty"), blob_file("huge")}) {
        EXPECT_FALSE(fs->exists(gone));
    }
    EXPECT_TRUE(fs->exists(kFolder + L"\\notes.txt"));
    EXPECT_EQ(cache->usage().entries, 1u);
    EXPECT_EQ(cache->usage().foreignCount, 2u);
    // A handle used to check the blob during the open must be closed again: in the fake a
    // remaining one would block a later delete.
    EXPECT_EQ(fs->open_handles(blob_file(good)), 0u);
}

TEST_F(BlobCacheTest, FolderEntryLimitLeavesTheLockFileOut) {
    prepare_folder();
    fs->add_file(kFolder + L"\\.release-content.lock", "");
    // i runs from 0 to 4094, so foreign-4095 is the next free name.
    for (int i = 0; i < 4095; ++i) fs->add_file(kFolder + L"\\foreign-" + std::to_wstring(i), "");
    {
        auto cache = open();  // 4095 foreign entries and the lock file
        ASSERT_TRUE(cache);
        // The 4096th entry still fits; a 4097th does not.
        auto handle = store(*cache, "the 4096th");
        ASSERT_TRUE(handle);
        // The new blob is still held by handle, so there is nothing to evict for a free place.
        auto refused = begin_blob(*cache, ref_of("the 4097th"));
        ASSERT_FALSE(refused);
        EXPECT_EQ(content_error_of(refused.error()), ContentError::Limit);
    }
    auto cache = open();
    ASSERT_TRUE(cache);
    // Without the reset, open_error() would meet the folder lock and report Cache instead of
    // Limit.
    cache.reset();
    // 4095 foreign files, the stored blob and this one make 4097.
    fs->add_file(kFolder + L"\\foreign-4095", "");
    EXPECT_EQ(content_error_of(open_error()), ContentError::Limit);
}

TEST_F(BlobCacheTest, WritersBusyLimitsAndIntegrity) {
    auto cache = open();
    ASSERT_TRUE(cache);
    // first and second stay alive to the end of the test, so their writer places are freed by the
    // failures below and not by destructors.
    auto first = begin_blob(*cache, ref_of("one"));
    ASSERT_TRUE(first);
    auto same = begin_blob(*cache, ref_of("one"));
    ASSERT_FALSE(same);
    EXPECT_EQ(content_error_of(same.error()), ContentError::Busy);
    auto second = begin_blob(*cache, ref_of("two"));
    ASSERT_TRUE(second);
    // Two writers are pending, and the default limits allow no third, even for a key nobody else
    // is writing.
    auto third = begin_blob(*cache, ref_of("three"));
    ASSERT_FALSE(third);
    EXPECT_EQ(content_error_of(third.error()), ContentError::Limit);

    // One byte more than declared: refused at that chunk, the part is gone.
    ASSERT_TRUE(write_blob_chunk(*first, "on"));
    // "on" took 2 of the 3 declared bytes; 2 more would make 4.
    auto over = write_blob_chunk(*first, "ex");
    ASSERT_FALSE(over);
    EXPECT_EQ(content_error_of(over.error()), ContentError::Integrity);
    EXPECT_FALSE(fs->exists(part_file("one")));
    // The temporary writer dies at the end of this statement and is discarded, so it does not show
    // in the counts below.
    EXPECT_TRUE(begin_blob(*cache, ref_of("one")));  // no longer busy

    // The right size with other bytes: refused at commit.
    ASSERT_TRUE(write_blob_chunk(*second, "tw0"));
    auto wrong = commit_blob(*second);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(content_error_of(wrong.error()), ContentError::Integrity);
    EXPECT_FALSE(fs->exists(part_file("two")));
    EXPECT_EQ(cache->usage().pendingCount, 0u);
    EXPECT_EQ(cache->usage().pendingBytes, 0u);
}

TEST_F(BlobCacheTest, DroppedWriterIsDiscardedAndAFailedDeleteIsRetried) {
    auto cache = open();
    ASSERT_TRUE(cache);
    {
        auto writer = begin_blob(*cache, ref_of("dropped"));
        ASSERT_TRUE(writer);
        ASSERT_TRUE(write_blob_chunk(*writer, "drop"));
        // Set after the write, so that the one failure hits the delete done when the writer is
        // dropped.
        fs->fail_next_deletes(1);
    }  // the discard's delete failed: the record stays, marked
    EXPECT_TRUE(fs->exists(part_file("dropped")));
    // The single failure is used up, so the retry made here succeeds. A different key shows that
    // any next begin_blob cleans up the leftover, not just one for the same blob.
    auto busy = begin_blob(*cache, ref_of("x"));  // retries the deletion first
    ASSERT_TRUE(busy);
    EXPECT_FALSE(fs->exists(part_file("dropped")));
    // A part is created only under a free name, so this works only once the leftover file is gone.
    EXPECT_TRUE(begin_blob(*cache, ref_of("dropped")));
}

TEST_F(BlobCacheTest, EvictsLeastRecentlyUsedAndNeverAHeldBlob) {
    // Three blobs of 10 bytes fill the budget of 30, so each further one needs exactly one
    // eviction.
    auto cache = open(BlobCacheLimits{30, 2});
    ASSERT_TRUE(cache);
    const std::string a(10, 'a'), b(10, 'b'), c(10, 'c'), d(10, 'd');
    // The returned handle is dropped at once, which leaves a stored but unheld.
    store(*cache, a);
    auto held_b = store(*cache, b);
    store(*cache, c);
    // a is the oldest unheld: evicted for d.
    auto held_d = store(*cache, d);
    EXPECT_FALSE(fs->exists(blob_file(a)));
    EXPECT_TRUE(fs->exists(blob_file(b)));
    // Using c again makes it newer than nothing else unheld: c goes next.
    auto held_a = store(*cache, a);
    EXPECT_FALSE(fs->exists(blob_file(c)));
    // Every entry held and the budget full: CONTENT_LIMIT.
    auto full = begin_blob(*cache, ref_of(c));
    ASSERT_FALSE(full);
    EXPECT_EQ(content_error_of(full.error()), ContentError::Limit);
    // Larger than the whole budget.
    auto huge = begin_blob(*cache, ref_of(std::string(31, 'h')));
    ASSERT_FALSE(huge);
    EXPECT_EQ(content_error_of(huge.error()), ContentError::Limit);
    held_b.reset();
    // b is now the only unheld entry, so it makes room for c.
    EXPECT_TRUE(store(*cache, c));
    EXPECT_FALSE(fs->exists(blob_file(b)));
}

TEST_F(BlobCacheTest, CorruptOrMissingStoredBlobIsFetchedAgain) {
    const std::string content = "stored";
    {
        auto cache = open();
        store(*cache, content);
    }
    auto cache = open();
    ASSERT_TRUE(cache);
    // Same length as "stored", so the size gives nothing away and only reading the file again
    // finds the change.
    fs->add_file(blob_file(content), "st0red");  // changed on disk after the open
    auto writer = begin_blob(*cache, ref_of(content));
    ASSERT_TRUE(writer);
    // The damaged copy is deleted and the caller gets a writer for a fresh download instead of an
    // error.
    EXPECT_TRUE(writer->pending());
    EXPECT_FALSE(fs->exists(blob_file(content)));
    ASSERT_TRUE(write_blob_chunk(*writer, content));
    ASSERT_TRUE(commit_blob(*writer));
    // A stored size other than the asked one.
    auto other = begin_blob(*cache, BlobRef{sha256_hex(content), 7, ReleaseMediaKind::Image});
    ASSERT_FALSE(other);
    EXPECT_EQ(content_error_of(other.error()), ContentError::Integrity);
}

TEST_F(BlobCacheTest, LinksAreRefusedAndNothingIsFollowedOrDeleted) {
    // make sets up the disk before the open; untouched is the path that must still exist after the
    // refusal.
    struct Case {
        const char* name;
        std::function<void(FakeCacheFileSystem&)> make;
        std::wstring untouched;
    };
    const std::string content = "target";
    const Case cases[] = {
        {"folder replaced by a junction",
         [](FakeCacheFileSystem& f) {
             f.add_directory(L"C:\\work\\data");
             f.add_directory(kFolder, /*reparse=*/true);
         },
         kFolder},
        {"a parent replaced by a junction", [](FakeCacheFileSystem& f) { f.add_directory(L"C:\\work\\data", true); },
         L"C:\\work\\data"},
        {"folder is a file",
         [](FakeCacheFileSystem& f) {
             f.add_directory(L"C:\\work\\data");
             f.add_file(kFolder, "x");
         },
         kFolder},
        {"blob replaced by a hard link",
         [&](FakeCacheFileSystem& f) {
             f.add_directory(L"C:\\work\\data");
             f.add_directory(kFolder);
             f.add_file(L"C:\\work\\elsewhere", content);
             // The content matches its key, so the link count of 2 is the only thing wrong with
             // it.
             f.add_hard_link(L"C:\\work\\elsewhere", blob_file(content));
         },
         blob_file(content)},
        {"blob replaced by a symbolic link",
         [&](FakeCacheFileSystem& f) {
             f.add_directory(L"C:\\work\\data");
             f.add_directory(kFolder);
             // Again the right bytes under the right name; only the reparse flag differs from a
             // good blob.
             f.add_file(blob_file(content), content, /*reparse=*/true);
         },
         blob_file(content)},
        {"a directory named as a blob",
         [&](FakeCacheFileSystem& f) {
             f.add_directory(L"C:\\work\\data");
             f.add_directory(kFolder);
             // A directory with a foreign name is merely counted, but one with a blob's name makes
             // the whole open fail.
             f.add_directory(blob_file(content));
         },
         blob_file(content)},
        {"lock file is a link",
         [](FakeCacheFileSystem& f) {
             f.add_directory(L"C:\\work\\data");
             f.add_directory(kFolder);
             f.add_file(kFolder + L"\\.release-content.lock", "", true);
         },
         kFolder + L"\\.release-content.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // open_error() uses the member, so replacing it gives each case its own disk.
        fs = std::make_shared<FakeCacheFileSystem>();
        c.make(*fs);
        // Links fail the whole open, whereas damaged blobs are deleted and the open goes on.
        EXPECT_EQ(content_error_of(open_error()), ContentError::Cache);
        EXPECT_TRUE(fs->exists(c.untouched));
    }
    fs = std::make_shared<FakeCacheFileSystem>();
    for (const wchar_t* bad : {L"C:\\work\\..\\data", L"C:\\", L"\\\\?\\"}) {
        auto cache = open_blob_cache(bad, fs);
        ASSERT_FALSE(cache);
        EXPECT_EQ(cache.error(), CacheError::Refused);
    }
    // A relative folder is taken from the current directory.
    auto relative = open_blob_cache(L"data\\release-content", fs);
    ASSERT_TRUE(relative);
    // C:\work joined with the relative name gives kFolder. The disk is fresh, so both missing
    // levels were created on the way.
    EXPECT_EQ((*relative)->folder(), kFolder);
}

TEST_F(BlobCacheTest, OneCachePerFolder) {
    auto cache = open();
    ASSERT_TRUE(cache);
    // The fake lets a lock file be opened twice; the refusal comes from lock_exclusive() on the
    // second handle.
    EXPECT_EQ(open_error(), CacheError::LockHeld);
    EXPECT_EQ(content_error_of(CacheError::LockHeld), ContentError::Cache);
    cache.reset();
    EXPECT_TRUE(open());
}

TEST_F(BlobCacheTest, RemoveUnusedSparesHeldPendingAndOtherSizes) {
    auto cache = open();
    ASSERT_TRUE(cache);
    store(*cache, "free");
    auto held = store(*cache, "held");
    auto pending = begin_blob(*cache, ref_of("pending"));
    ASSERT_TRUE(pending);
    // Its handle is dropped, so only the wrong size in the list below protects it.
    store(*cache, "sized");
    // Only "free" qualifies: "held" has a handle, "pending" is still a part, "sized" has 5 bytes
    // and not 99, and the last two refs name nothing in the cache.
    remove_unused_blobs(*cache, {ref_of("free"), ref_of("held"), ref_of("pending"),
                                 BlobRef{sha256_hex("sized"), 99, ReleaseMediaKind::Image}, ref_of("never stored"),
                                 BlobRef{"..\\..\\escape", 4, ReleaseMediaKind::Image}});
    EXPECT_FALSE(fs->exists(blob_file("free")));
    EXPECT_TRUE(fs->exists(blob_file("held")));
    EXPECT_TRUE(fs->exists(part_file("pending")));
    EXPECT_TRUE(fs->exists(blob_file("sized")));
    // "held" and "sized"; a pending part is not an entry.
    EXPECT_EQ(cache->usage().entries, 2u);
    // Keys that are no cache names never reach the file system.
    auto escape = begin_blob(*cache, BlobRef{"..\\..\\escape", 4, ReleaseMediaKind::Image});
    ASSERT_FALSE(escape);
    EXPECT_EQ(escape.error(), CacheError::Refused);
}

TEST_F(BlobCacheTest, AHandleCountsUntilItsFileIsClosed) {
    // Eviction runs while a handle is between losing its last reference and
    // closing its file: the blob is still open, so it must not be chosen.
    auto cache = open(BlobCacheLimits{20, 2});
    ASSERT_TRUE(cache);
    const std::string a(10, 'a'), b(10, 'b'), c(10, 'c');
    auto handle = store(*cache, a);
    auto other = store(*cache, b);
    std::mutex m;
    std::condition_variable cv;
    bool closing = false, evicted = false;
    // The fake calls the hook without its mutex and before it takes the handle off the node. While
    // the hook waits, a is still open on disk although its last reference is gone, and the main
    // thread can go on using the file system.
    fs->on_close([&](const std::wstring& path) {
        // Closes of other files pass here too. They must not block: one made by the main thread
        // would wait for a flag that only this thread sets.
        if (path != blob_file(a)) return;
        std::unique_lock<std::mutex> lock(m);
        closing = true;
        cv.notify_all();
        cv.wait(lock, [&] { return evicted; });
    });
    std::thread dropper([&] { handle.reset(); });
    CacheResult<BlobWriter> during = CacheError::Inconsistent;
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return closing; });
    }
    // Called without m, so the hook's wait is undisturbed. other holds b and a is still closing,
    // so neither can go; choosing a would run into a sharing error on the delete. evicted is set
    // afterwards whatever the outcome and means only that the attempt is over.
    during = begin_blob(*cache, ref_of(c));
    {
        std::lock_guard<std::mutex> lock(m);
        evicted = true;
        cv.notify_all();
    }
    // Joined before the next ASSERT, since returning with a joinable thread ends the process.
    dropper.join();
    // The hook refers to m and cv, locals that go away before the file system does.
    fs->on_close(nullptr);
    ASSERT_FALSE(during);
    EXPECT_EQ(content_error_of(during.error()), ContentError::Limit);  // not CONTENT_CACHE
    EXPECT_TRUE(fs->exists(blob_file(a)));
    EXPECT_TRUE(store(*cache, c));  // closed now: a is evicted
    EXPECT_FALSE(fs->exists(blob_file(a)));
}

TEST_F(BlobCacheTest, ConcurrentReadersAndWriters) {
    // 1,048,576 bytes hold big and the 100 small blobs with room to spare, so no eviction disturbs
    // the final count.
    auto cache = open(BlobCacheLimits{1 << 20, 2});
    ASSERT_TRUE(cache);
    std::string big(200'000, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
    // 1792 + 1, which is 1 as a char. A read from the wrong offset therefore shows.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    auto handle = store(*cache, big);
    ASSERT_TRUE(handle);
    std::atomic<int> mismatches{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            char buffer[4096];
            for (int i = 0; i < 200; ++i) {
                // Spreads the reads over the blob: thread 1 in round 2 reads at (7919 + 209458) %
                // 200000 = 17377. Offsets in the last 4095 bytes give short reads, hence the
                // comparison by *got.
                const uint64_t offset =
                    (static_cast<uint64_t>(t) * 7919 + static_cast<uint64_t>(i) * 104729) % big.size();
                // All eight threads share one handle. A fake file has a single position, so a seek
                // and a read mixed with those of another thread would return the wrong bytes.
                auto got = handle->read_at(offset, buffer, sizeof buffer);
                if (!got) {
                    ++failures;
                    continue;
                }
                if (std::string(buffer, *got) != big.substr(offset, *got)) ++mismatches;
            }
        });
    }
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Unique per thread and round, so no two writers ask for the same key and Busy is
                // no excuse.
                const std::string content = "writer " + std::to_string(t) + " blob " + std::to_string(i);
                for (;;) {
                    auto writer = begin_blob(*cache, ref_of(content));
                    if (!writer) {
                        // Four threads compete for fewer writer places, so this refusal is
                        // expected and tried again; other errors count as failures.
                        if (writer.error() == CacheError::TooManyWriters) {
                            std::this_thread::yield();
                            continue;
                        }
                        ++failures;
                        break;
                    }
                    if (!write_blob_chunk(*writer, content) || !commit_blob(*writer)) ++failures;
                    break;
                }
                // The blob is stored now, so the commit needs no bytes. A refusal is not retried
                // here: asking for a stored blob must not depend on a free writer place.
                auto again = begin_blob(*cache, ref_of(content));
                if (!again || !commit_blob(*again)) ++failures;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(failures, 0);
    // big and 4 times 25 small blobs.
    EXPECT_EQ(cache->usage().entries, 101u);
    EXPECT_EQ(cache->usage().pendingCount, 0u);
}

}  // namespace
}  // namespace qz::content
