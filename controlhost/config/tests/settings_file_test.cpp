#include "controlhost/config/settings_file.h"
#include "controlhost/platform/fakes/fake_file_system.h"

#include <gtest/gtest.h>

namespace qz::control {
namespace {

const std::u16string kLocal = u"C:\\Users\\u\\AppData\\Local";

std::string element(const std::string& path, int width = 1920, int height = 1080) {
    return R"({"fps":30,"height":)" + std::to_string(height) +
           R"(,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":")" + path + R"(","rotation":0,"width":)" +
           std::to_string(width) + "}";
}

// White space after the document up to `total` bytes.
std::string padded(std::string s, size_t total) {
    // Blanks count toward the size limit: padded to 65536 bytes a document loads, at 65537 it is a
    // read failure. A total below the document's own size would cut it.
    s.resize(total, ' ');
    return s;
}

class SettingsFile : public ::testing::Test {
protected:
    // Dereferenced unchecked, so kLocal must stay a base that locate_settings accepts.
    SettingsLocation where = *locate_settings(kLocal);
    test::FakeFileSystem files;
};

TEST(SettingsLocation, FromLocalAppData) {
    const auto where = locate_settings(kLocal);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->folder, u"C:\\Users\\u\\AppData\\Local\\QZLAB/QZVCAM");
    EXPECT_EQ(where->file, u"C:\\Users\\u\\AppData\\Local\\QZLAB/QZVCAM\\file-inputs.json");
    EXPECT_EQ(where->logs, u"C:\\Users\\u\\AppData\\Local\\QZLAB/QZVCAM\\logs");
    EXPECT_EQ(locate_settings(u"D:\\")->folder, u"D:\\QZLAB/QZVCAM");
    EXPECT_EQ(locate_settings(u"\\\\srv\\home")->folder, u"\\\\srv\\home\\QZLAB/QZVCAM");
    EXPECT_FALSE(locate_settings(std::nullopt));
    EXPECT_FALSE(locate_settings(u""));
    EXPECT_FALSE(locate_settings(u"AppData"));
    // A drive letter without a root is relative to that drive's current folder, so it is refused
    // like any other relative path.
    EXPECT_FALSE(locate_settings(u"C:"));
}

TEST_F(SettingsFile, LoadOutcomes) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // nullopt: no file
        std::string error;
        bool failed;
        std::u16string slot0Path;
        std::u16string slot1Path;
    } cases[] = {
        {"no file", std::nullopt, "", false, u"", u""},
        {"empty list", R"({"instances":[]})", "", false, u"", u""},
        {"version 1", R"({"instances":[],"version":1})", "", false, u"", u""},
        {"a later version is not overwritten", "{\"instances\":[" + element("C:/a.png") + "],\"version\":2}",
         kConfigNewerText, true, u"", u""},
        {"a version far beyond", R"({"instances":[],"version":18446744073709551615})", kConfigNewerText, true, u"",
         u""},
        {"a version that is no integer", R"({"instances":[],"version":"1"})", kConfigDamagedText, true, u"", u""},
        {"version 0", R"({"instances":[],"version":0})", kConfigDamagedText, true, u"", u""},
        {"instances not an array", R"({"instances":{}})", kConfigDamagedText, true, u"", u""},
        {"no instances", R"({"version":1})", kConfigDamagedText, true, u"", u""},
        {"not JSON", "{\"instances\":[", kConfigDamagedText, true, u"", u""},
        {"an array at the top", "[]", kConfigDamagedText, true, u"", u""},
        {"too deep", "{\"instances\":[" + std::string(100, '[') + std::string(100, ']') + "]}", kConfigDamagedText,
         true, u"", u""},
        {"a stored backslash path", "{\"instances\":[" + element("C:\\\\Media\\\\a.png") + "]}", "", false,
         u"C:/Media/a.png", u""},
        {"the array form", R"({"instances":[["C:/a.png",0,1920,1080,30,5,0,0,0]]})", "", false, u"C:/a.png", u""},
        {"a BOM is skipped", "\xEF\xBB\xBF{\"instances\":[" + element("C:/b.png") + "]}", "", false, u"C:/b.png", u""},
        {"one bad element", "{\"instances\":[" + element("C:/a.png", 1280, 720) + "," + element("C:/b.png") + "]}",
         kConfigPartlyInvalidText, false, u"", u"C:/b.png"},
        {"a repeated key",
         R"({"instances":[{"fps":30,"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"C:/a.png","rotation":0,"width":1920},)" +
             element("C:/b.png") + "]}",
         kConfigPartlyInvalidText, false, u"", u"C:/b.png"},
        {"a fifth element is ignored",
         "{\"instances\":[" + element("a") + "," + element("b") + "," + element("c") + "," + element("d") + ",7]}", "",
         false, u"a", u"b"},
        {"exactly the limit", padded("{\"instances\":[" + element("C:/a.png") + "]}", 65536), "", false, u"C:/a.png",
         u""},
        {"one byte over", padded("{\"instances\":[]}", 65537), kConfigReadFailedText, true, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeFileSystem fs;
        if (c.content) fs.add_file(where.file, *c.content);
        const LoadedSettings loaded = load_settings(fs, where.file);
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_EQ(loaded.loadFailed, c.failed);
        EXPECT_EQ(loaded.configs[0].path, c.slot0Path);
        EXPECT_EQ(loaded.configs[1].path, c.slot1Path);
        EXPECT_EQ(loaded.configs[3], c.slot0Path == u"a" ? Config{u"d"} : Config{});
    }
}

// A record this host cannot read (here a size it does not know, as a later
// version might write) stays in the file byte for byte when the others are
// saved, and loads again as it was.
TEST_F(SettingsFile, AnUnreadableRecordIsWrittenBackAsItWas) {
    const std::string odd =
        "{ \"fps\":30,\"height\":1440,\"imageSeconds\":5,\"mode\":0,\"offsetX\":0,\"offsetY\":0,"
        "\"path\":\"C:/clip.mp4\",\"rotation\":0,\"width\":2560,\n  \"fps\":60 }";
    files.add_file(where.file, "{\"instances\":[" + element("C:/a.png") + "," + odd + "],\"version\":1}");
    LoadedSettings loaded = load_settings(files, where.file);
    EXPECT_EQ(loaded.error, kConfigPartlyInvalidText);
    EXPECT_FALSE(loaded.loadFailed);
    EXPECT_EQ(loaded.configs[1], Config{}) << "shown as the default";
    EXPECT_EQ(loaded.kept[1], odd);
    EXPECT_FALSE(loaded.kept[0] || loaded.kept[2] || loaded.kept[3]);

    loaded.configs[0].rotation = 90;
    loaded.configs[2].path = u"C:/b.png";
    ASSERT_EQ(write_settings(files, where, loaded.configs, loaded.kept, 1, 2), std::nullopt);
    const std::string written = *files.file(where.file);
    EXPECT_NE(written.find("\n    " + odd + ",\n    {"), std::string::npos) << written;
    const LoadedSettings again = load_settings(files, where.file);
    EXPECT_EQ(again.kept, loaded.kept);
    EXPECT_EQ(again.configs, loaded.configs);
}

TEST_F(SettingsFile, UnreadableFileIsAReadFailureNotAbsence) {
    struct Case {
        const char* what;
        std::function<void(test::FakeFileSystem&)> setup;
    } cases[] = {
        {"metadata error", [&](auto& fs) { fs.statErrors.insert(test::FakeFileSystem::key(where.file)); }},
        {"open fails",
         [&](auto& fs) {
             fs.add_file(where.file, "{}");
             fs.unreadable.insert(test::FakeFileSystem::key(where.file));
         }},
        {"a folder by that name", [&](auto& fs) { fs.add_folder(where.file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeFileSystem fs;
        c.setup(fs);
        const LoadedSettings loaded = load_settings(fs, where.file);
        EXPECT_EQ(loaded.error, kConfigReadFailedText);
        EXPECT_TRUE(loaded.loadFailed);
    }
}

TEST_F(SettingsFile, DocumentLayout) {
    SlotConfigs configs;
    configs[2].path = u"D:/视频/clip.mp4";
    const std::string doc = settings_document(configs);
    // Pins the two-space indentation and "fps" as the first key of an element; the expected text
    // is exactly 40 bytes.
    EXPECT_EQ(doc.substr(0, 40), "{\n  \"instances\": [\n    {\n      \"fps\": 30");
    EXPECT_NE(doc.find("\"path\": \"D:/视频/clip.mp4\""), std::string::npos);
    EXPECT_TRUE(doc.ends_with("\n    }\n  ],\n  \"version\": 1\n}")) << doc;
}

TEST_F(SettingsFile, SaveRoundTripsAndLeavesNoTemporaryFile) {
    SlotConfigs configs;
    configs[0] = Config{u"C:/Media/a.png", PlaybackMode::File, 1080, 1920, 60, 9, 90, -5, 7};
    configs[3] = Config{u"E:/片", PlaybackMode::RandomFile, 3840, 2160, 30, 3600, 180, 4096, -4096};
    EXPECT_EQ(write_settings(files, where, configs, {}, 4242, 1700000000123456789ull), std::nullopt);
    EXPECT_EQ(files.paths_below(where.folder), (std::set<std::u16string>{test::FakeFileSystem::key(where.file)}));
    const LoadedSettings loaded = load_settings(files, where.file);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.configs, configs);
}

TEST_F(SettingsFile, FailedSaveKeepsTheOldFile) {
    struct Case {
        const char* what;
        std::function<void(test::FakeFileSystem&)> inject;
    } cases[] = {
        {"folder", [](auto& fs) { fs.failCreateFolders = true; }},
        {"create", [](auto& fs) { fs.writeFailure = FileSystem::WriteOutcome::NotCreated; }},
        {"write or flush", [](auto& fs) { fs.writeFailure = FileSystem::WriteOutcome::CreatedButFailed; }},
        {"replace", [](auto& fs) { fs.failReplace = true; }},
    };
    SlotConfigs changed;
    changed[1].path = u"C:/new.png";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeFileSystem fs;
        fs.add_folder(where.folder);
        fs.add_file(where.file, "old bytes");
        c.inject(fs);
        EXPECT_EQ(write_settings(fs, where, changed, {}, 1, 2), kConfigSaveFailedText);
        EXPECT_EQ(fs.file(where.file), "old bytes");
        EXPECT_EQ(fs.paths_below(where.folder).size(), 1u) << "no temporary file is left";
    }
}

TEST_F(SettingsFile, TemporaryFileThatExistsIsNotDeleted) {
    const std::u16string temp = where.folder + u"\\file-inputs.7.99.tmp";
    files.add_file(temp, "someone else's");
    EXPECT_EQ(write_settings(files, where, SlotConfigs{}, {}, 7, 99), kConfigSaveFailedText);
    EXPECT_EQ(files.file(temp), "someone else's");
}

TEST_F(SettingsFile, SaveThatCouldNotLoadAgainIsRefused) {
    // Four long paths make a document above the read limit: it is not
    // written, so the next start still loads the old file.
    files.add_file(where.file, "old bytes");
    SlotConfigs big;
    for (auto& c : big) c.path = u"C:/" + std::u16string(16380, u'a');
    EXPECT_GT(settings_document(big).size(), kMaxSettingsFileBytes);
    EXPECT_EQ(write_settings(files, where, big, {}, 1, 2), kConfigSaveFailedText);
    EXPECT_EQ(files.file(where.file), "old bytes");

    SlotConfigs fits;
    for (auto& c : fits) c.path = u"C:/" + std::u16string(16000, u'a');
    ASSERT_LE(settings_document(fits).size(), kMaxSettingsFileBytes);
    EXPECT_EQ(write_settings(files, where, fits, {}, 1, 2), std::nullopt);
    EXPECT_EQ(load_settings(files, where.file).configs, fits);
}

}  // namespace
}  // namespace qz::control
