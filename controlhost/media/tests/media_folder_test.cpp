/*
 * Checks how a folder is turned into the playlist of media files, against an in-memory file
 * system. One test fills a folder with pictures, look-alikes and links and compares paths, order,
 * stamp and kind. The other walks a table around the size limit and the ways a listing can fail.
 * Each call yields a variant, either the files or a refusal text, so the tests check which
 * alternative is held or let std::get throw on the wrong one.
 */
#include "controlhost/media/media_folder.h"
#include "controlhost/platform/fakes/fake_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::control {
namespace {

using test::FakeFileSystem;

// Widens byte by byte, which is right for ASCII alone; a multi-byte UTF-8 character would come out
// as several wrong units.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::vector<std::u16string> paths(const std::vector<MediaFile>& files) {
    std::vector<std::u16string> out;
    for (const auto& f : files) out.push_back(f.path);
    return out;
}

TEST(MediaFolder, ListsMediaFilesInNaturalOrderWithoutFoldersOrLinks) {
    FakeFileSystem fs;
    fs.add_folder(u"C:/");
    fs.add_folder(u"C:/m");
    // Added out of order on purpose. a1.png holds three bytes with time 9, which is where the
    // stamp {3, 9} below comes from.
    fs.add_file(u"C:/m/a10.png", "x", 7);
    fs.add_file(u"C:/m/A2.png", "xx", 8);
    fs.add_file(u"C:/m/a1.png", "xxx", 9);
    fs.add_file(u"C:/m/notes.txt", "t");
    fs.add_file(u"C:/m/.png", "no name");
    fs.add_folder(u"C:/m/sub.png");  // a folder named like a picture
    fs.add_file(u"C:/m/sub.png/deep.png", "d");
    fs.add_file(u"C:/m/link.png", "l");
    fs.links.insert(u"C:/m/link.png");
    fs.add_folder(u"C:/m/junction");
    fs.links.insert(u"C:/m/junction");

    // A backslash or a trailing slash in the folder must not leak into the paths: all three
    // spellings give the same "C:/m/..." results.
    for (const std::u16string folder : {u"C:/m", u"C:\\m", u"C:/m/"}) {
        auto listed = list_media_folder(fs, folder);
        ASSERT_TRUE(std::holds_alternative<std::vector<MediaFile>>(listed));
        const auto& files = std::get<std::vector<MediaFile>>(listed);
        EXPECT_EQ(paths(files), (std::vector<std::u16string>{u"C:/m/a1.png", u"C:/m/A2.png", u"C:/m/a10.png"}));
        EXPECT_EQ(files[0].stamp, (FileStamp{3, 9}));
        EXPECT_EQ(files[0].kind, MediaKind::Picture);
    }

    fs.add_file(u"C:/root.mp4", "v");
    const auto root = std::get<std::vector<MediaFile>>(list_media_folder(fs, u"C:/"));
    EXPECT_EQ(paths(root), (std::vector<std::u16string>{u"C:/root.mp4"})) << "no doubled separator at a drive root";
}

TEST(MediaFolder, LimitsAndFailures) {
    struct Case {
        const char* what;
        int pictures, texts;
        std::optional<FileSystem::Listing::Result> failure;
        std::string text;  // empty: listed
    } cases[] = {
        {"10000 pictures", 10000, 0, {}, ""},
        {"10001 pictures", 10001, 0, {}, kFolderTooLargeText},
        {"only media files count", 1, 20000, {}, ""},
        {"cannot be opened", 1, 0, FileSystem::Listing::Result::OpenFailed, kFolderMissingText},
        {"broke off", 1, 0, FileSystem::Listing::Result::ReadFailed, kFolderUnreadableText},
    };
    for (const auto& c : cases) {
        FakeFileSystem fs;
        fs.add_folder(u"C:/big");
        for (int k = 0; k < c.pictures; ++k) fs.add_file(u16("C:/big/p" + std::to_string(k) + ".jpg"), "p");
        for (int k = 0; k < c.texts; ++k) fs.add_file(u16("C:/big/t" + std::to_string(k) + ".txt"), "t");
        // The folder exists and holds a picture, so the refusal comes from the listing result
        // itself, and a listing that broke off yields no partial files.
        if (c.failure) fs.listFailures[u"C:/big"] = *c.failure;
        const auto listed = list_media_folder(fs, u"C:/big");
        if (c.text.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::vector<MediaFile>>(listed)) << c.what;
            EXPECT_EQ(std::get<std::vector<MediaFile>>(listed).size(), size_t(c.pictures)) << c.what;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(listed)) << c.what;
            EXPECT_EQ(std::get<std::string>(listed), c.text) << c.what;
        }
    }
    FakeFileSystem fs;
    EXPECT_EQ(std::get<std::string>(list_media_folder(fs, u"C:/gone")), kFolderMissingText);
}

}  // namespace
}  // namespace qz::control
