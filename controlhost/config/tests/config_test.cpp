#include "controlhost/config/config.h"
#include "controlhost/config/media_kind.h"

#include <gtest/gtest.h>

namespace qz::control {
namespace {

// Written without spaces and with sorted keys, so the same text serves as input and as the exact
// expected output of dump(). The offsets sit on both limits, and the path holds non-ASCII
// characters to exercise the UTF-8 and UTF-16 conversions.
const char kValid[] =
    R"({"fps":60,"height":1920,"imageSeconds":7,"mode":1,"offsetX":-4096,"offsetY":4096,"path":"D:/媒体","rotation":270,"width":1080})";

// A text that does not parse and a record that is refused both give nullopt, so a false row in a
// table does not tell which of the two happened.
std::optional<Config> read(const std::string& text) {
    const auto doc = parse_json(text, BomRule::Refuse);
    if (!doc) return std::nullopt;
    // The empty pointer names the document root, because here the record is the whole document;
    // load_settings passes "/instances/0" and so on.
    return config_from_json(doc->value, doc->has_repeated_key(""));
}

TEST(Config, JsonFormRoundTripsInByteOrder) {
    const auto c = read(kValid);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (Config{u"D:/媒体", PlaybackMode::Folder, 1080, 1920, 60, 7, 270, -4096, 4096}));
    EXPECT_EQ(config_to_json(*c).dump(), kValid);
    EXPECT_EQ(
        config_to_json(Config{}).dump(),
        R"({"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920})");
}

TEST(Config, ReadsOnlyTheExactForms) {
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {kValid, true},
        {R"(["C:/a.png",0,1920,1080,30,5,0,0,0])", true},
        {R"(["C:/a.png",0,1920,1080,30,5,0,0])", false},      // eight elements
        {R"(["C:/a.png",0,1920,1080,30,5,0,0,0,0])", false},  // ten
        {R"([0,0,1920,1080,30,5,0,0,0])", false},             // path not a string
        {R"({"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"path":"","rotation":0,"width":1920})",
         false},
        {R"({"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920,"x":1})",
         false},
        {R"({"fps":30,"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920})",
         false},
        {R"({"fps":30.0,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920})",
         false},
        {R"({"fps":"30","height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920})",
         false},
        {R"({"fps":30,"height":1080,"imageSeconds":4294967295,"mode":4294967295,"offsetX":-2147483648,"offsetY":2147483647,"path":"","rotation":0,"width":1920})",
         true},
        {R"({"fps":30,"height":1080,"imageSeconds":4294967296,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920})",
         false},
        {R"({"fps":30,"height":1080,"imageSeconds":5,"mode":-1,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920})",
         false},
        {R"({"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":2147483648,"offsetY":0,"path":"","rotation":0,"width":1920})",
         false},
        {"null", false},
        {"\"x\"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text).has_value(), c.ok) << c.text;
}

TEST(Config, Rules) {
    const auto with = [](auto change) {
        Config c;
        change(c);
        return validate_config(c);
    };
    EXPECT_TRUE(with([](Config&) {}));
    EXPECT_TRUE(with([](Config& c) { c.width = 2160, c.height = 3840, c.fps = 60, c.rotation = 90; }));
    EXPECT_TRUE(with([](Config& c) {
        c.imageSeconds = 3600, c.offsetX = -4096, c.offsetY = 4096, c.mode = PlaybackMode::RandomFile;
    }));
    EXPECT_TRUE(with([](Config& c) { c.path = std::u16string(kMaxPathUnits, u'a'); }));
    EXPECT_FALSE(with([](Config& c) { c.path = std::u16string(kMaxPathUnits + 1, u'a'); }));
    EXPECT_FALSE(with([](Config& c) { c.width = 1280, c.height = 720; }));
    EXPECT_FALSE(with([](Config& c) { c.width = 1080; }));
    EXPECT_FALSE(with([](Config& c) { c.fps = 25; }));
    EXPECT_FALSE(with([](Config& c) { c.imageSeconds = 0; }));
    EXPECT_FALSE(with([](Config& c) { c.imageSeconds = 3601; }));
    EXPECT_FALSE(with([](Config& c) { c.rotation = 45; }));
    EXPECT_FALSE(with([](Config& c) { c.rotation = 360; }));
    EXPECT_FALSE(with([](Config& c) { c.offsetY = -4097; }));
    EXPECT_FALSE(with([](Config& c) { c.mode = static_cast<PlaybackMode>(3); }));
    // Neither the form nor the existence of the path is a rule here.
    EXPECT_TRUE(with([](Config& c) { c.path = u"C:\\Media\\gone.png"; }));
}

TEST(MediaKind, ByLastExtensionIgnoringAsciiCase) {
    struct Case {
        std::u16string path;
        MediaKind kind;
    } cases[] = {
        {u"C:/a.png", MediaKind::Picture},
        {u"C:/a.JPG", MediaKind::Picture},
        {u"a.jpeg", MediaKind::Picture},
        {u"a.Bmp", MediaKind::Picture},
        {u"a.MKV", MediaKind::Video},
        {u"a.mp4", MediaKind::Video},
        {u"a.mov", MediaKind::Video},
        {u"x.tar.m4v", MediaKind::Video},
        {u".png", MediaKind::None},
        {u"C:/dir/.png", MediaKind::None},
        {u"C:/a.png/..", MediaKind::None},
        {u"C:/dir.png/clip", MediaKind::None},
        {u"C:\\dir.mp4\\b", MediaKind::None},
        {u"a.png.txt", MediaKind::None},
        {u"a.", MediaKind::None},
        {u"", MediaKind::None},
        {u"a.ｐｎｇ", MediaKind::None},
        {u"..png", MediaKind::Picture},
    };
    for (const auto& c : cases) EXPECT_EQ(media_kind(c.path), c.kind);
}

}  // namespace
}  // namespace qz::control
