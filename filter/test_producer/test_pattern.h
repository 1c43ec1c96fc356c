#pragma once
// The test producer's moving picture: a checkerboard over chroma ramps that
// slides 4 pixels right and 2 down per frame number, with a stamp in the
// first luma bytes ("QZTP", frame number, width, height, format) so that a
// receiver can tell which frame it got and check every other byte. NV12
// and YUY2 frames, tightly packed. Pure: both trees.
//
// RGB32 producers publish a BGRA pattern of their own (moving colours and,
// unless opaque, varying alpha) with the frame number in 32 black or white
// 2 x 2 blocks along the top, readable from the RGB32 relay and from the
// NV12 frames the pass makes of it.
#include "channel/channel_codes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qz::testpattern {

inline constexpr uint32_t kStampBytes = 20;

// Fills a tightly packed frame of the format's size (frame_bytes: NV12
// w*h*3/2, YUY2 w*h*2). False for another format, a size the format cannot
// carry, or one narrower than 16 or lower than 2 (the stamp's room).
bool fill_test_frame(ChannelFormat format, uint32_t width, uint32_t height, uint32_t frameNumber, uint8_t* frame,
                     uint64_t bytes) noexcept;

// The frame number of a frame that holds the pattern exactly; nullopt when
// the stamp or any byte differs.
std::optional<uint32_t> check_test_frame(ChannelFormat format, uint32_t width, uint32_t height, const uint8_t* frame,
                                         uint64_t bytes) noexcept;
// The frame number in the stamp alone (20 bytes read): a cheap test of
// which frame arrived, for counting; nullopt without a stamp of this format
// and size.
std::optional<uint32_t> read_test_stamp(ChannelFormat format, uint32_t width, uint32_t height, const uint8_t* frame,
                                        uint64_t bytes) noexcept;

// The same frames at the cost of a copy: the picture repeats, so its rows
// are prepared once and each frame is put together from them.
class PatternWriter {
public:
    PatternWriter(ChannelFormat format, uint32_t width, uint32_t height);
    // The format and size can carry the pattern (as fill_test_frame).
    bool valid() const noexcept { return !luma_.empty(); }
    // Frame n, stamp included, as fill_test_frame makes it, with rows
    // `pitch` bytes apart (NV12's chroma rows after its luma rows).
    void write(uint32_t frameNumber, uint8_t* rows, uint64_t pitch) const noexcept;

private:
    ChannelFormat format_;
    uint32_t width_, height_;
    uint32_t lumaRowBytes_ = 0, chromaRowBytes_ = 0;
    std::vector<uint8_t> luma_;    // NV12 luma rows; YUY2 packed rows
    std::vector<uint8_t> chroma_;  // NV12 chroma rows
};

// How an RGB32 test producer encodes its pattern (as its header says).
struct RgbPatternMode {
    AlphaMode alpha = AlphaMode::Premultiplied;
    bool limitedRange = false;
};

// Smallest RGB pattern: the stamp's 32 blocks.
inline constexpr uint32_t kRgbPatternMinWidth = 64;

// Fills a top-down BGRA frame (w * h * 4 bytes) with frame n. False for a
// size below 64 x 2.
bool fill_rgb_test_frame(uint32_t width, uint32_t height, uint32_t frameNumber, RgbPatternMode mode, uint8_t* frame,
                         uint64_t bytes) noexcept;
// An RGB32 relay frame (bottom-up): its frame number when every byte is
// the pattern's.
std::optional<uint32_t> check_rgb_relay_frame(uint32_t width, uint32_t height, RgbPatternMode mode,
                                              const uint8_t* frame, uint64_t bytes) noexcept;
// The RGB stamp alone of an RGB32 sample (bottom-up, w * h * 4 bytes): its
// 32 blocks each wholly black or wholly white; nullopt otherwise. Read from
// any picture that carries the stamp (the stand-in OBS stamps its program).
std::optional<uint32_t> read_rgb_stamp(uint32_t width, uint32_t height, const uint8_t* frame, uint64_t bytes) noexcept;
// An NV12 frame (w * h * 3 / 2) of the pattern: its frame number when it is
// byte for byte the reference conversion of that frame.
std::optional<uint32_t> check_rgb_nv12_frame(uint32_t width, uint32_t height, RgbPatternMode mode, const uint8_t* frame,
                                             uint64_t bytes);

}  // namespace qz::testpattern
