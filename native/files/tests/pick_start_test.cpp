/*
 * Checks how split_pick_path divides a path into parent and last name, one table row for each form
 * of path. Forward slashes in the parent come back as backslashes, a trailing separator leaves the
 * name empty, and a path without separators leaves the parent empty.
 */
#include "native/files/pick_start.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(PickStart, ParentAndName) {
    struct Case {
        const wchar_t* path;
        const wchar_t* parent;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\media\\a.png", L"C:\\media", L"a.png"},
        {L"C:/media/a.png", L"C:\\media", L"a.png"},  // the control host's "/" paths
        {L"C:/a.png", L"C:\\", L"a.png"},             // a drive root keeps its separator
        {L"C:\\a.png", L"C:\\", L"a.png"},
        {L"c:\\\\media\\\\a.png", L"c:\\\\media", L"a.png"},  // repeated separators before the name go
        {L"C:\\media\\", L"C:\\media", L""},
        {L"\\\\server\\share\\a.png", L"\\\\server\\share", L"a.png"},
        {L"/a.png", L"\\", L"a.png"},
        {L"a.png", L"", L"a.png"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        const PickPathParts p = split_pick_path(c.path);
        // The printed path tells which row failed, since EXPECT_EQ lets the loop go on to the next
        // one.
        EXPECT_EQ(p.parent, c.parent) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(p.name, c.name) << testing::PrintToString(std::wstring(c.path));
    }
}

}  // namespace
}  // namespace qz
