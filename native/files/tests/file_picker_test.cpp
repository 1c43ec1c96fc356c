// The file picker through the system dialog, shown under the test display:
// a helper thread finds the dialog by its title and presses its buttons.
#include "native/files/file_picker.h"
#include "native/picture/tests/picture_test_support.h"
#include "testkit/dialog_presser.h"
#include "testkit/owner_window.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

constexpr char kOwnerGone[] = "管理器窗口已关闭，请重新打开后选择文件。";
constexpr char kPathUnreadable[] = "未能读取所选路径，请重试。";

struct Picked {
    PickOutcome outcome;
    std::wstring path;
};

Picked pick(HWND owner, bool folder, bool english, const wchar_t* initial, uint32_t out_chars = 32768) {
    std::wstring out(out_chars, L'#');
    Picked p;
    p.outcome = pick_path(owner, GetCurrentProcessId(), folder, english, initial, out.data(), out_chars);
    p.path = out.c_str();
    return p;
}

bool same_path(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

TEST(FilePicker, RefusesAnOwnerThatIsGone) {
    HWND destroyed;
    {
        testkit::OwnerWindow w;
        destroyed = w.get();
    }
    wchar_t out[16] = L"x";
    PickOutcome o = pick_path(destroyed, GetCurrentProcessId(), 0, 0, nullptr, out, 16);
    EXPECT_EQ(o.result, 0);
    EXPECT_STREQ(o.text, kOwnerGone);
    EXPECT_EQ(out[0], L'\0');

    testkit::OwnerWindow w;
    o = pick_path(w.get(), GetCurrentProcessId() + 4, 0, 0, nullptr, out, 16);  // a window of another process
    EXPECT_EQ(o.result, 0);
    EXPECT_STREQ(o.text, kOwnerGone);

    // Too small an output: refused before any dialog, with a text of its own
    // (not the one before it).
    o = pick_path(w.get(), GetCurrentProcessId(), 0, 0, nullptr, out, 1);
    EXPECT_EQ(o.result, 0);
    EXPECT_STREQ(o.text, "选择参数无效。");
    o = pick_path(w.get(), GetCurrentProcessId(), 0, 0, nullptr, nullptr, 16);
    EXPECT_EQ(o.result, 0);
    EXPECT_STREQ(o.text, "选择参数无效。");
}

TEST(FilePicker, CancelAnswersOneWithAnEmptyPath) {
    testkit::OwnerWindow w;
    testkit::DialogPresser press(L"选择图片或视频", IDCANCEL);
    const Picked p = pick(w.get(), false, false, nullptr);
    EXPECT_TRUE(press.pressed());
    EXPECT_EQ(p.outcome.result, 1);
    EXPECT_EQ(p.outcome.text, nullptr);
    EXPECT_EQ(p.path, L"");
}

TEST(FilePicker, AFileGivenOpensInItsFolderWithItsName) {
    testkit::OwnerWindow w;
    const std::wstring file = test::picture_fixture(L"quad.png");
    std::wstring slashed = file;
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    for (const std::wstring& initial : {file, slashed}) {
        testkit::DialogPresser press(L"Select an image or video", IDOK);
        const Picked p = pick(w.get(), false, true, initial.c_str());
        EXPECT_TRUE(press.pressed());
        EXPECT_EQ(p.outcome.result, 1);
        EXPECT_TRUE(same_path(p.path, file)) << testing::PrintToString(p.path);
    }
}

TEST(FilePicker, APathTooLongForTheCallerSetsAText) {
    testkit::OwnerWindow w;
    const std::wstring file = test::picture_fixture(L"quad.png");
    testkit::DialogPresser press(L"选择图片或视频", IDOK);
    const Picked p = pick(w.get(), false, false, file.c_str(), uint32_t(file.size()));  // no room for the NUL
    EXPECT_TRUE(press.pressed());
    EXPECT_EQ(p.outcome.result, 0);
    EXPECT_STREQ(p.outcome.text, kPathUnreadable);
    EXPECT_EQ(p.path, L"");
}

TEST(FilePicker, FolderMode) {
    testkit::OwnerWindow w;
    std::wstring folder = test::picture_fixture(L"");
    folder.pop_back();  // without the trailing separator
    // Opens in the folder with nothing filled in; the folder is chosen by
    // its name in the name box.
    testkit::DialogPresser press(L"选择素材文件夹", IDOK, 15000, folder);
    const Picked p = pick(w.get(), true, false, folder.c_str());
    EXPECT_TRUE(press.pressed());
    EXPECT_FALSE(press.stuck());
    EXPECT_EQ(p.outcome.result, 1);
    EXPECT_TRUE(same_path(p.path, folder)) << testing::PrintToString(p.path);
}

}  // namespace
}  // namespace qz
