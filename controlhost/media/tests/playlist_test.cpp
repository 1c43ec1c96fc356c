/*
 * Drives Playlist against an in-memory file system and checks which files count as playable, what
 * folderNotice says and which file comes next. The fixture fills C:/v with two videos; started()
 * turns it into a list as it stands after the start check, and rescan() calls refresh with a
 * chosen time and a readability callback. No real time passes: a test edits fs or busy, rescans at
 * a later second and looks at the result. The listing count in fs and readableCalls show how much
 * work a scan did.
 */
#include "controlhost/media/playlist.h"
#include "controlhost/platform/fakes/fake_file_system.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qz::control {
namespace {

using test::FakeFileSystem;

// Times passed to refresh are in nanoseconds, so 4 * kSecond stands for the fourth second.
constexpr int64_t kSecond = 1'000'000'000;

std::vector<std::u16string> paths(const Playlist& p) {
    std::vector<std::u16string> out;
    for (const auto& f : p.files) out.push_back(f.path);
    return out;
}

// A fresh fixture is built for each test, so files, busy paths and counters never carry over. The
// fake adds no parent folders by itself; C:/v must be added explicitly, or list_folder would not
// find it.
class PlaylistTest : public ::testing::Test {
protected:
    PlaylistTest() {
        fs.add_folder(u"C:/");
        fs.add_folder(u"C:/v");
        fs.add_file(u"C:/v/a.mp4", "aaaa", 10);
        fs.add_file(u"C:/v/b.mp4", "bbbb", 10);
    }

    // A started folder whose files passed the start check.
    Playlist started() {
        // std::get throws if of_folder answered with an error text, so a broken set-up ends the
        // test here.
        auto p = std::get<Playlist>(Playlist::of_folder(fs, u"C:/v"));
        // Seeding the stamps makes both files look already checked; without a remembered stamp the
        // next refresh would treat them as newly seen.
        for (const auto& f : p.files) p.stability[f.path] = f.stamp;
        p.nextRescan = 2 * kSecond;
        return p;
    }

    void rescan(Playlist& p, int64_t at) {
        p.refresh(
            fs, u"C:/v",
            [this](const std::u16string& path) {
                // Counts each attempt, also those that busy refuses. busy is compared as plain
                // text, so its entries need the same "/" spelling as the playlist's paths.
                ++readableCalls;
                return !busy.count(path);
            },
            at);
    }

    FakeFileSystem fs;
    std::set<std::u16string> busy;  // held open by a writer
    int readableCalls = 0;
};

TEST_F(PlaylistTest, StartRefusesEmptyAndMixedFolders) {
    fs.add_folder(u"C:/e");
    // A .txt file is neither picture nor video, so a folder holding just this one is refused as
    // empty.
    fs.add_file(u"C:/e/readme.txt", "t");
    EXPECT_EQ(std::get<std::string>(Playlist::of_folder(fs, u"C:/e")), kFolderEmptyText);
    fs.add_file(u"C:/v/c.png", "p");
    EXPECT_EQ(std::get<std::string>(Playlist::of_folder(fs, u"C:/v")), kFolderMixedText);
    EXPECT_EQ(std::get<std::string>(Playlist::of_folder(fs, u"C:/none")), kFolderMissingText);
}

TEST_F(PlaylistTest, NewFileBecomesPlayableAfterTwoStableScansAndUnchangedFilesAreNotOpened) {
    Playlist p = started();
    rescan(p, 1 * kSecond);
    // The one listing is the one of_folder made in started().
    EXPECT_EQ(fs.listCalls, 1) << "not due before 2 s";
    rescan(p, 2 * kSecond);
    EXPECT_EQ(paths(p), (std::vector<std::u16string>{u"C:/v/a.mp4", u"C:/v/b.mp4"}));
    EXPECT_EQ(readableCalls, 0) << "files that were playable and did not change are not opened";
    EXPECT_EQ(p.folderNotice, "");

    // A video being copied in: growing, then held open, then done.
    struct Step {
        int64_t at;
        std::string bytes;
        bool writerOpen;
        size_t playable;
        std::string notice;
    } steps[] = {
        {4, "c", true, 2, "1 个文件尚未稳定可读，等待后续检查。"},     // new
        {6, "cccc", true, 2, "1 个文件尚未稳定可读，等待后续检查。"},  // grew
        {8, "cccc", true, 2, "1 个文件尚未稳定可读，等待后续检查。"},  // stable, but cannot be opened yet
        {10, "cccc", false, 3, ""},                                    // stable and readable
        {12, "cccc", false, 3, ""},
    };
    for (const auto& s : steps) {
        // The write time stays 20 throughout, so between 4 s and 6 s the size alone (1 byte, then
        // 4) shows that the file is still changing.
        fs.add_file(u"C:/v/c.mp4", s.bytes, 20);
        if (s.writerOpen)
            busy.insert(u"C:/v/c.mp4");
        else
            busy.erase(u"C:/v/c.mp4");
        rescan(p, s.at * kSecond);
        EXPECT_EQ(p.files.size(), s.playable) << "at " << s.at;
        EXPECT_EQ(p.folderNotice, s.notice) << "at " << s.at;
    }
    // The two calls are at 8 s, refused by busy, and at 10 s, granted. At 4 s and 6 s the stamp
    // was new, and at 12 s the file was already playable.
    EXPECT_EQ(readableCalls, 2) << "only the new file, once stable, until it could be read";
    EXPECT_EQ(p.files.back().path, u"C:/v/c.mp4");
}

TEST_F(PlaylistTest, ASettledFolderCostsOneListingAndStillSeesEveryChange) {
    Playlist p = started();
    rescan(p, 2 * kSecond);
    EXPECT_FALSE(p.settledListing.empty());
    p.skip(u"C:/v/b.mp4");
    rescan(p, 4 * kSecond);
    // skip() had set a notice about b.mp4; the rescan clears it although the folder is unchanged.
    EXPECT_EQ(p.folderNotice, "") << "as a full rescan leaves it";
    EXPECT_EQ(p.skipped.size(), 1u) << "nothing changed";
    // Same four bytes, write time 11 instead of 10: the time alone must make the stamp differ.
    fs.add_file(u"C:/v/a.mp4", "aaaa", 11);  // touched
    rescan(p, 6 * kSecond);
    EXPECT_EQ(paths(p), (std::vector<std::u16string>{u"C:/v/b.mp4"}));
    EXPECT_TRUE(p.skipped.empty());
    EXPECT_TRUE(p.settledListing.empty()) << "a file is unstable";
    EXPECT_EQ(readableCalls, 0);
}

TEST_F(PlaylistTest, OtherKindIgnoredRemovedFilesDropAndAGoneFolderEmptiesTheList) {
    Playlist p = started();
    fs.add_file(u"C:/v/still.png", "p");
    rescan(p, 2 * kSecond);
    EXPECT_EQ(p.files.size(), 2u);
    EXPECT_EQ(p.folderNotice, "忽略 1 个不同类型文件，请勿混放图片和视频。");

    fs.remove(u"C:/v/still.png");
    fs.add_file(u"C:/v/b.mp4", "bbbbbb", 11);  // starts changing
    rescan(p, 4 * kSecond);
    EXPECT_EQ(paths(p), (std::vector<std::u16string>{u"C:/v/a.mp4"}));

    p.skip(u"C:/v/a.mp4");
    fs.remove(u"C:/v");
    rescan(p, 6 * kSecond);
    EXPECT_TRUE(p.files.empty());
    EXPECT_TRUE(p.stability.empty());
    EXPECT_EQ(p.folderNotice, kFolderMissingText);
    EXPECT_EQ(p.skipped.size(), 1u) << "skipped stays while the folder is gone";

    fs.add_folder(u"C:/v");
    // Same bytes and time as before the removal. The file still needs two scans, at 8 s and 10 s,
    // because stability was emptied with the folder.
    fs.add_file(u"C:/v/a.mp4", "aaaa", 10);
    rescan(p, 8 * kSecond);
    EXPECT_TRUE(p.files.empty()) << "seen once";
    rescan(p, 10 * kSecond);
    EXPECT_EQ(paths(p), (std::vector<std::u16string>{u"C:/v/a.mp4"}));
    EXPECT_TRUE(p.skipped.empty()) << "the folder changed: every file gets another chance";
}

TEST_F(PlaylistTest, NextAfterKeepsOrderAroundSkippedAndRemovedFiles) {
    fs.add_file(u"C:/v/c.mp4", "c", 10);
    fs.add_file(u"C:/v/d.mp4", "d", 10);
    Playlist p = started();
    // Captures p by reference, so each call sees the skips made so far.
    const auto next = [&](std::optional<std::u16string> last) {
        const auto f = p.next_after(last);
        return f ? f->path : std::u16string(u"(none)");
    };
    EXPECT_EQ(next(std::nullopt), u"C:/v/a.mp4");
    EXPECT_EQ(next(u"C:/v/a.mp4"), u"C:/v/b.mp4");
    EXPECT_EQ(next(u"C:/v/d.mp4"), u"C:/v/a.mp4") << "wraps";
    p.skip(u"C:/v/b.mp4");
    EXPECT_EQ(p.folderNotice, "已跳过不可读取的素材：b.mp4");
    EXPECT_EQ(next(u"C:/v/a.mp4"), u"C:/v/c.mp4");
    EXPECT_EQ(next(u"C:/v/b.mp4"), u"C:/v/c.mp4") << "after the file that failed, not from the start";
    // bb.mp4 was never in the list; its place comes from sort order alone: "b.mp4" < "bb.mp4" <
    // "c.mp4".
    EXPECT_EQ(next(u"C:/v/bb.mp4"), u"C:/v/c.mp4") << "a removed file keeps its place";
    // With b.mp4 skipped earlier, all four files are now out, and the search must end instead of
    // circling.
    for (const auto* f : {u"C:/v/a.mp4", u"C:/v/c.mp4", u"C:/v/d.mp4"}) p.skip(f);
    EXPECT_EQ(next(u"C:/v/a.mp4"), u"(none)");
}

}  // namespace
}  // namespace qz::control
