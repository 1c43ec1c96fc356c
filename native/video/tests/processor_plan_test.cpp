#include "native/video/processor_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

TEST(ProcessorPlan, TheCpuTurnsWhatTheProcessorCannot) {
    struct Case {
        int32_t rotation;
        bool processorRotates;
        FrameTurn want;
    } cases[] = {
        {0, true, FrameTurn::None},        {0, false, FrameTurn::None},       {90, true, FrameTurn::Processor},
        {180, true, FrameTurn::Processor}, {270, true, FrameTurn::Processor}, {90, false, FrameTurn::Cpu},
        {180, false, FrameTurn::Cpu},      {270, false, FrameTurn::Cpu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_turn(c.rotation, c.processorRotates), c.want) << c.rotation << " " << c.processorRotates;
}

TEST(ProcessorPlan, AnInputViewIsMadeOncePerTextureAndSlice) {
    InputViewCache<std::string> cache;
    int made = 0;
    const auto view_of = [&](const void* texture, uint32_t slice) {
        return cache.get(texture, slice, [&] {
            ++made;
            return std::to_string(reinterpret_cast<uintptr_t>(texture)) + "/" + std::to_string(slice);
        });
    };
    int pool[2];
    // A decoder's frames come from a pool: slices of one texture, over and over.
    for (int round = 0; round < 5; ++round)
        for (uint32_t slice = 0; slice < 8; ++slice) EXPECT_EQ(view_of(&pool[0], slice).back(), char('0' + slice));
    EXPECT_EQ(made, 8);
    // Another texture with the same slice is another view.
    view_of(&pool[1], 0);
    EXPECT_EQ(made, 9);
    view_of(&pool[0], 3);
    EXPECT_EQ(made, 9);
    // A pool that keeps changing does not grow the cache without bound.
    for (uint32_t slice = 0; slice < 1000; ++slice) view_of(&pool[1], slice + 1);
    EXPECT_LE(cache.size(), InputViewCache<std::string>::kCapacity);
}

}  // namespace
}  // namespace qz
