/*
 * Runs WorkerLog on the fake file system and fake clock and compares the log files byte by byte:
 * the line format, appending after a reopen, the change to the old log, and a folder that cannot
 * be created.
 */
#include "controlhost/media/worker_log.h"
#include "controlhost/platform/fakes/fake_clock.h"
#include "controlhost/platform/fakes/fake_file_system.h"

#include <gtest/gtest.h>

namespace qz::control::test {
namespace {

const std::u16string kLogs = u"C:\\Users\\u\\AppData\\Local\\QZLAB/QZVCAM\\logs";

TEST(WorkerLog, LinesCarryUnixMillisecondsAndTheFolderIsCreated) {
    FakeFileSystem fs;
    fs.add_folder(u"C:/");
    FakeClock clock;
    {
        WorkerLog log(fs, clock, kLogs, 2);
        log.line("file a.png");
        // 5,000,000 ns / 1,000,000 gives the stamp 5.
        clock.wall = 5'000'000;  // 5 ms after 1970
        log.line("worker stopped");
    }
    EXPECT_EQ(fs.file(kLogs + u"\\file-input-3.log"), "1700000000123 file a.png\n5 worker stopped\n");
    // The block above has closed the first log, so this one opens an existing file. The first line
    // is 24 characters long: 13 digits, a space and "file a.png".
    WorkerLog again(fs, clock, kLogs, 2);
    again.line("x");
    EXPECT_EQ(fs.file(kLogs + u"\\file-input-3.log")->substr(0, 24), "1700000000123 file a.png") << "appended";
}

TEST(WorkerLog, AFullLogBecomesTheOldOne) {
    FakeFileSystem fs;
    fs.add_folder(u"C:/");
    FakeClock clock;
    clock.wall = 0;
    const std::string text(1000, 'x');
    WorkerLog log(fs, clock, kLogs, 0);
    const uint64_t lines = WorkerLog::kMaxLogBytes / (text.size() + 3) + 1;
    for (uint64_t k = 0; k < lines + 10; ++k) log.line(text);
    const auto current = fs.file(kLogs + u"\\file-input-1.log");
    const auto old = fs.file(kLogs + u"\\file-input-1.old.log");
    ASSERT_TRUE(current && old);
    EXPECT_GE(old->size(), WorkerLog::kMaxLogBytes);
    EXPECT_LT(old->size(), WorkerLog::kMaxLogBytes + text.size() + 3);
    EXPECT_EQ(current->size(), 10 * (text.size() + 3)) << "the lines after the one that filled it";
}

TEST(WorkerLog, NoFolderNoLogAndNoFailure) {
    FakeFileSystem fs;
    // The constructor then skips open(), file_ stays null and line() returns at once.
    fs.failCreateFolders = true;
    FakeClock clock;
    WorkerLog log(fs, clock, kLogs, 0);
    log.line("lost");
    EXPECT_TRUE(fs.paths_below(u"C:/").empty());
}

}  // namespace
}  // namespace qz::control::test
