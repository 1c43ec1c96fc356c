/*
 * Feeds literal paths to two path helpers and compares the UTF-16 results, covering the folders
 * and log file below a base and the file name at the end of a program path.
 */
#include "filter/log/log_location.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(FilterLogLocation, FoldersAndFileBelowTheWholeBase) {
    // The non-ASCII character in the user name shows that the text passes through unchanged; a
    // detour through a narrow code page could alter it.
    const std::u16string base = u"C:\\Users\\\u5f20\\AppData\\Local";
    const auto loc = filter_log_location(std::u16string_view(base));
    ASSERT_TRUE(loc.has_value());
    EXPECT_EQ(loc->vendorFolder, base + u"\\QZLAB");
    EXPECT_EQ(loc->logFolder, base + u"\\QZLAB\\ZER-OVodu-RAD");
    EXPECT_EQ(loc->file, base + u"\\QZLAB\\ZER-OVodu-RAD\\filter.log");

    // A base far beyond MAX_PATH is kept whole, never cut.
    const std::u16string long_base = u"D:\\" + std::u16string(1000, u'x');
    const auto long_loc = filter_log_location(std::u16string_view(long_base));
    ASSERT_TRUE(long_loc.has_value());
    EXPECT_EQ(long_loc->file, long_base + u"\\QZLAB\\ZER-OVodu-RAD\\filter.log");

    EXPECT_FALSE(filter_log_location(std::u16string_view()).has_value());
}

TEST(FilterLogLocation, ExecutableFileName) {
    struct Case {
        std::u16string_view path, want;
    } cases[] = {
        {u"C:\\Program Files\\App\\app.exe", u"app.exe"},
        {u"C:/tools/obs64.exe", u"obs64.exe"},
        {u"C:\\mixed/dir\\last.exe", u"last.exe"},
        {u"plain.exe", u"plain.exe"},
        {u"C:\\dir\\", u""},
        {u"", u""},
    };
    // Either slash separates and the last one counts, so the mixed path gives last.exe. Without a
    // separator the whole text is the name, and after a trailing one the name is empty.
    for (const Case& c : cases) EXPECT_EQ(executable_file_name(c.path), c.want);
}

}  // namespace
}  // namespace qz
