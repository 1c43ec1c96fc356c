// The NV12 pass's stage bookkeeping and the RGB32 intake's texture and mapping checks.
#include "filter/readback/intake_frames.h"
#include "filter/readback/nv12_pass_stages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qz::readback {
namespace {

// Walks one ring through its life: stages fill in order, a poll completes some of them, and a
// newer completed serial pushes out an older one. The numbers given to issue are the stage, the
// serial and the timestamp; the last argument of poll is the serial already delivered.
TEST(PassStages, OnlyTheNewestUndeliveredCompletedStageStays) {
    PassStages st;
    st.issue(st.first_free(), 5, 50);  // stage 0
    st.issue(st.first_free(), 6, 60);  // stage 1
    st.issue(st.first_free(), 7, 70);  // stage 2
    EXPECT_EQ(st.first_free(), -1) << "three dispatches in flight: no stage for a fourth";
    // Stage 2 still pending, 0 and 1 done: only serial 6 stays.
    st.poll([](int k) { return k == 2 ? QueryStatus::Pending : QueryStatus::Done; }, 0);
    // Serials 5 and 6 both completed. Stage 1 holds the newer one and stays, stage 0 is freed
    // unread.
    EXPECT_EQ(st.first_completed(), 1);
    EXPECT_EQ(st.stage(0).state, StageState::Free);
    // Serial 7 completes: it supersedes 6.
    st.poll([](int) { return QueryStatus::Done; }, 0);
    EXPECT_EQ(st.first_completed(), 2);
    EXPECT_EQ(st.stage(1).state, StageState::Free);
    // A completed stage not newer than the delivered serial goes.
    st.keep_newest(7);
    // Stage 2 holds serial 7, equal to the delivered one, so it would only repeat a frame.
    EXPECT_EQ(st.first_completed(), -1);
    // A failed query frees its stage.
    st.issue(0, 8, 80);
    // Serial 8 is newer than the delivered 7, so only the failed query can be what frees the
    // stage.
    st.poll([](int) { return QueryStatus::Failed; }, 7);
    EXPECT_EQ(st.stage(0).state, StageState::Free);
}

TEST(IntakeFrames, RgbMappingsAreCheckedBeforeTheCopy) {
    const uint32_t w = 3, h = 4;
    // A row is 3 * 4 = 12 bytes and the pitch 12 + 20 = 32, so the mapping holds 128 bytes while
    // the tight relay frame needs 48.
    const uint64_t pitch = w * 4 + 20;
    std::vector<uint8_t> mapped(pitch * h);
    for (size_t i = 0; i < mapped.size(); ++i) mapped[i] = uint8_t(i);
    std::vector<uint8_t> relay(w * 4 * h, 0);
    ASSERT_TRUE(rgb_mapping_usable(mapped.data(), pitch, w, h, relay.size()));

    // Each row changes one argument of the accepted call above, so one check at a time has to
    // refuse it. The pitch of 11 is one byte below a row, the slot of 47 bytes one below the
    // frame, and the last pitch times 4 rows does not fit in 64 bits.
    struct Case {
        const char* what;
        const void* data;
        uint64_t pitch;
        uint32_t w, h;
        uint64_t bytes;
    } bad[] = {
        {"no data", nullptr, pitch, w, h, relay.size()},
        {"pitch below a row", mapped.data(), w * 4 - 1, w, h, relay.size()},
        {"slot too small", mapped.data(), pitch, w, h, relay.size() - 1},
        {"zero width", mapped.data(), pitch, 0, h, relay.size()},
        {"pitch * height overflows", mapped.data(), UINT64_MAX / 2, w, h, relay.size()},
    };
    for (const Case& c : bad) EXPECT_FALSE(rgb_mapping_usable(c.data, c.pitch, c.w, c.h, c.bytes)) << c.what;
}

TEST(IntakeFrames, RgbTexturesOfTheThreeBgraFormatsAtTheHeaderSize) {
    // The odd size 1279 x 719 is used on purpose: RGB32 has no shared chroma, so parity must not
    // be a condition here.
    for (uint32_t f : {dxgi_format::B8G8R8A8_UNORM, dxgi_format::B8G8R8A8_TYPELESS, dxgi_format::B8G8R8A8_UNORM_SRGB})
        EXPECT_TRUE(rgb_texture_matches(f, 1279, 719, 1279, 719)) << f;
    // Four bytes per pixel as well, but with red and blue in the other order, so it is refused.
    EXPECT_FALSE(rgb_texture_matches(dxgi_format::R8G8B8A8_UNORM, 1280, 720, 1280, 720));
    EXPECT_FALSE(rgb_texture_matches(dxgi_format::B8G8R8A8_UNORM, 1280, 720, 1920, 1080));
}

}  // namespace
}  // namespace qz::readback
