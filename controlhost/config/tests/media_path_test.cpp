#include "controlhost/config/file_url.h"
#include "controlhost/config/media_path.h"
#include "controlhost/platform/fakes/fake_file_system.h"

#include <gtest/gtest.h>

namespace qz::control {
namespace {

TEST(MediaPath, Normalises) {
    struct Case {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"  \"C:\\Media\\clip.mp4\"  ", u"C:/Media/clip.mp4"},
        {u"\u3000\u2029C:\\a.png\u0085\t", u"C:/a.png"},  // every White_Space, not only ASCII
        {u"\"", u"\""},                                   // one quote is not a pair
        {u"\"\"", u""},
        {u"\"C:/a.png", u"\"C:/a.png"},
        {u"\"\"C:/a.png\"\"", u"\"C:/a.png\""},  // only one pair
        {u"file:///D:/My%20Pictures/a.png", u"D:/My Pictures/a.png"},
        {u"FILE:///c%3A/x.png", u"c:/x.png"},
        {u"file:///C|/x.png", u"C:/x.png"},
        {u"file:/C:/x.png", u"C:/x.png"},
        {u"file://localhost/C:/x.png", u"C:/x.png"},
        {u"file:///C:/a/../b/./c.png?x=1#f", u"C:/b/c.png"},
        {u"file:///C:/../x.png", u"C:/x.png"},
        {u"file:///C:/%E5%9B%BE.png", u"C:/图.png"},
        {u"file:///C:/%E5.png", u"file:///C:/%E5.png"},  // not UTF-8: stays as it is
        {u"file://server/share/a.png", u"//server/share/a.png"},
        {u"file:///relative/a.png", u"file:///relative/a.png"},  // no drive: stays
        {u"\"file:///C:/x%20y.png\"", u"C:/x y.png"},
        {u"fileX:///C:/a.png", u"fileX:///C:/a.png"},
        {u"C:\\Media\\a.png", u"C:/Media/a.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_media_path(c.in), c.out);
}

class ValidateMediaPath : public ::testing::Test {
protected:
    // Each entry serves one outcome: "sub.png" is a folder with a picture's name, "C:/Locked"
    // exists but cannot be listed, and "C:/Denied/a.png" makes stat report an error, which must
    // not be taken for a missing file.
    ValidateMediaPath() {
        files.add_folder(u"C:/");
        files.add_folder(u"C:/Media");
        files.add_file(u"C:/Media/a.png", "png");
        files.add_file(u"C:/Media/clip.MKV", "mkv");
        files.add_file(u"C:/Media/busy.mp4", "mp4");
        files.add_file(u"C:/Media/run.exe", "exe");
        files.add_folder(u"C:/Media/sub.png");
        files.add_folder(u"C:/Locked");
        files.unlistable.insert(u"C:/Locked");
        files.statErrors.insert(u"C:/Denied/a.png");
    }
    std::optional<std::string> check(const std::u16string& path) {
        // Stands in for the readability test and fails for a single file, so the busy result does
        // not depend on real file locks.
        return validate_media_path(path, files, [](const std::u16string& p) { return p != u"C:/Media/busy.mp4"; });
    }
    test::FakeFileSystem files;
};

TEST_F(ValidateMediaPath, ChecksInOrder) {
    struct Case {
        std::u16string path;
        const char* text;  // nullptr: passes
    } cases[] = {
        {u"", kEmptyPathText},
        {u"C:/Media/a.png\nC:/b.png", kSeveralPathsText},
        {u"C:/a\r", kSeveralPathsText},
        {u"C:/\"a", kSeveralPathsText},
        {std::u16string(u"C:/a\0b", 6), kSeveralPathsText},
        {u"//server/share/a.png", kNotLocalPathText},
        {u"Media/a.png", kNotLocalPathText},
        {u"https://example/a.png", kNotLocalPathText},
        {u"C:/Media/a.png:stream", kNotLocalPathText},
        {u"C:", kNotLocalPathText},
        {u"1:/a.png", kNotLocalPathText},
        {u"C:/Media/none.png", kPathMissingText},
        {u"C:/Denied/a.png", kPathUnreadableText},
        {u"C:/Locked", kPathUnreadableText},
        {u"C:/Media/run.exe", kUnsupportedFileText},
        {u"C:/Media/busy.mp4", kFileBusyText},
        {u"C:/Media/a.png", nullptr},
        {u"C:/Media/clip.MKV", nullptr},
        {u"C:/Media", nullptr},
        {u"C:/Media/sub.png", nullptr},  // a folder, whatever its name
        {u"C:/", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = check(c.path);
        if (c.text)
            EXPECT_EQ(got, c.text);
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

}  // namespace
}  // namespace qz::control
