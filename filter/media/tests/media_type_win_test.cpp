// AM_MEDIA_TYPE building, checking and ownership under Windows.
#include "filter/media/media_type_win.h"

#include <gtest/gtest.h>

#include <uuids.h>

#include <cstring>
#include <vector>

namespace qz {
namespace {

// Checks the Windows side of the video media types: the plain GUID constants, and building,
// parsing, copying, matching, normalising and freeing real AM_MEDIA_TYPE structures. Each test
// builds its types with make_video_media_type and frees what it still owns, so the order of
// copies, moves and frees is part of what is tested. The last test counts references on a pUnk to
// show how many owners are alive at each step. GUIDs are compared as 16 raw bytes because the
// plain and the system type are different C++ types.
bool same(const Guid& a, const GUID& b) { return std::memcmp(&a, &b, 16) == 0; }

TEST(MediaTypeWin, PlainGuidsAreTheSystemOnes) {
    EXPECT_TRUE(same(kMediaTypeVideo, MEDIATYPE_Video));
    EXPECT_TRUE(same(kFormatVideoInfo, FORMAT_VideoInfo));
    EXPECT_TRUE(same(kSubtypeRgb32, MEDIASUBTYPE_RGB32));
    EXPECT_TRUE(same(kSubtypeArgb32, MEDIASUBTYPE_ARGB32));
    EXPECT_TRUE(same(kSubtypeNv12, MEDIASUBTYPE_NV12));
    EXPECT_TRUE(same(kSubtypeYuy2, MEDIASUBTYPE_YUY2));
}

TEST(MediaTypeWin, BuiltTypeParsesAndOwnsItsBlock) {
    AM_MEDIA_TYPE t = make_video_media_type(SubtypeCode::NV12, 1280, 720, 333333);
    EXPECT_TRUE(IsEqualGUID(t.majortype, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(t.subtype, MEDIASUBTYPE_NV12));
    EXPECT_TRUE(IsEqualGUID(t.formattype, FORMAT_VideoInfo));
    EXPECT_EQ(t.cbFormat, sizeof(VIDEOINFOHEADER));
    // NV12 stores 12 bits per pixel, so 1280 × 720 gives 1382400 bytes.
    EXPECT_EQ(t.lSampleSize, 1280u * 720 * 3 / 2);
    EXPECT_TRUE(t.bFixedSizeSamples);
    ASSERT_NE(t.pbFormat, nullptr);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(t.pbFormat);
    EXPECT_EQ(vih->AvgTimePerFrame, 333333);
    EXPECT_EQ(vih->bmiHeader.biCompression, MAKEFOURCC('N', 'V', '1', '2'));
    EXPECT_EQ(vih->rcSource.right, 1280);

    const auto info = parse_video_media_type(t);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subtype, SubtypeCode::NV12);
    EXPECT_EQ(info->frameBytes, 1280u * 720 * 3 / 2);
    free_media_type(t);
    EXPECT_EQ(t.pbFormat, nullptr);

    // An interval of 0 is refused, and the result is then zero in all its bytes. It holds no
    // format block, so it needs no free_media_type.
    AM_MEDIA_TYPE refused = make_video_media_type(SubtypeCode::YUY2, 640, 480, 0);
    const AM_MEDIA_TYPE zero{};
    EXPECT_EQ(std::memcmp(&refused, &zero, sizeof zero), 0);
    EXPECT_FALSE(parse_video_media_type(refused));
}

TEST(MediaTypeWin, CopiesAreDeepAndHandedOutInTaskMemory) {
    AM_MEDIA_TYPE t = make_video_media_type(SubtypeCode::RGB32, 640, 480, 166666);
    AM_MEDIA_TYPE copy{};
    ASSERT_EQ(copy_media_type(copy, t), S_OK);
    // A shared block would be freed twice by the two free_media_type calls at the end.
    EXPECT_NE(copy.pbFormat, t.pbFormat);
    EXPECT_EQ(std::memcmp(copy.pbFormat, t.pbFormat, t.cbFormat), 0);
    AM_MEDIA_TYPE* out = new_media_type_copy(t);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(parse_video_media_type(*out));
    delete_media_type(out);
    free_media_type(copy);
    free_media_type(t);
}

TEST(MediaTypeWin, OfferedCheckAndNormalisation) {
    std::vector<UniqueMediaType> offered;
    offered.emplace_back(make_video_media_type(SubtypeCode::RGB32, 1920, 1080, 166666));
    offered.emplace_back(make_video_media_type(SubtypeCode::NV12, 1280, 720, 333333));
    // The interval is one unit above the offered 333333, which still counts as the same format.
    AM_MEDIA_TYPE wanted = make_video_media_type(SubtypeCode::NV12, 1280, 720, 333334);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(wanted.pbFormat);
    // Two planes and zero sizes are forms the parser accepts for NV12. They give
    // normalise_accepted_type something to correct later.
    vih->bmiHeader.biPlanes = 2;
    vih->bmiHeader.biSizeImage = 0;
    wanted.lSampleSize = 0;
    wanted.bFixedSizeSamples = FALSE;
    std::vector<uint8_t> before(wanted.pbFormat, wanted.pbFormat + wanted.cbFormat);
    EXPECT_TRUE(is_offered_type(offered, wanted));
    EXPECT_EQ(std::memcmp(before.data(), wanted.pbFormat, before.size()), 0) << "checking changed the type";

    const auto info = parse_video_media_type(wanted);
    ASSERT_TRUE(info);
    normalise_accepted_type(wanted, *info);
    // vih still points into wanted's block, so these reads also need normalisation to edit the
    // block in place and not replace it.
    EXPECT_EQ(vih->bmiHeader.biPlanes, 1);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 1280u * 720 * 3 / 2);
    EXPECT_EQ(wanted.lSampleSize, 1280u * 720 * 3 / 2);
    EXPECT_TRUE(wanted.bFixedSizeSamples);
    EXPECT_EQ(vih->AvgTimePerFrame, 333334) << "the application's interval is kept";

    // The size exists only in the RGB32 entry and the subtype only in the 1280 × 720 entry. One
    // single entry has to match in all properties.
    AM_MEDIA_TYPE other = make_video_media_type(SubtypeCode::NV12, 1920, 1080, 333333);
    EXPECT_FALSE(is_offered_type(offered, other));
    for (AM_MEDIA_TYPE* t : {&wanted, &other}) free_media_type(*t);
}

// A pUnk that counts its references: every owner releases exactly what it
// holds, once.
class CountedUnknown final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    // Release only counts and never deletes, because the object lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    LONG refs = 1;
};

TEST(MediaTypeWin, OwnersFreeTheirTypeOnce) {
    CountedUnknown unk;
    AM_MEDIA_TYPE source = make_video_media_type(SubtypeCode::YUY2, 640, 480, 333333);
    // source borrows the pointer without an AddRef, so the count stays 1 here.
    source.pUnk = &unk;
    {
        UniqueMediaType a;
        ASSERT_EQ(copy_media_type(*a.receive(), source), S_OK);
        EXPECT_EQ(unk.refs, 2);
        UniqueMediaType b(std::move(a));
        EXPECT_EQ(a.get().pbFormat, nullptr);
        EXPECT_EQ(unk.refs, 2);
        // The moved-from a owns nothing and can receive a new type. Two copies plus the test's own
        // reference make 3.
        ASSERT_EQ(copy_media_type(*a.receive(), source), S_OK);
        EXPECT_EQ(unk.refs, 3);
        b = std::move(a);  // b's old type is freed
        EXPECT_EQ(unk.refs, 2);
        UniqueMediaTypePtr handed(new_media_type_copy(b.get()));
        ASSERT_TRUE(handed);
        EXPECT_EQ(unk.refs, 3);
        EXPECT_TRUE(parse_video_media_type(*handed.get()) == std::nullopt);  // pUnk set: refused
    }
    // Leaving the block destroyed handed, b and the emptied a. Two references were released, 3 to
    // 1, and a released none.
    EXPECT_EQ(unk.refs, 1);
    // Cleared first because free_media_type would release a reference that source never took.
    source.pUnk = nullptr;
    free_media_type(source);
}

}  // namespace
}  // namespace qz
