#pragma once
// The pin's list of offered video types and its default format, and the
// choice of the producer's active format. Pure: callers read the camera's
// channel headers and hand in what they found.
#include "filter/media/media_types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qz {

struct OutputGeometry {
    uint32_t width;
    uint32_t height;
    uint32_t fpsNumerator;
    uint32_t fpsDenominator;
};

// Fallback geometry of a format without a usable header.
inline constexpr OutputGeometry kDefaultGeometry{1920, 1080, 60, 1};

inline constexpr std::array<OutputGeometry, 12> FixedOutputSizes{{
    {1920, 1080, 60, 1},
    {1920, 1080, 30, 1},
    {1280, 720, 60, 1},
    {1280, 720, 30, 1},
    {3840, 2160, 60, 1},
    {3840, 2160, 30, 1},
    {2160, 3840, 60, 1},
    {2160, 3840, 30, 1},
    {1080, 1920, 60, 1},
    {1080, 1920, 30, 1},
    {720, 1280, 60, 1},
    {720, 1280, 30, 1},
}};

// One entry of the offered list.
struct OfferedType {
    SubtypeCode subtype;
    int32_t width;
    int32_t height;
    int64_t avgTimePerFrame;

    friend bool operator==(const OfferedType&, const OfferedType&) = default;
};

struct OfferedTypeList {
    std::vector<OfferedType> entries;  // in offer order; the pin drops entries that do not parse
    OfferedType defaultFormat;         // always a type that parses and is in entries
    OutputGeometry defaultGeometry;    // for the exposure log line
};

// Producer geometry per header format (read_header_geometry of each).
struct ProducerGeometries {
    OutputGeometry rgb32 = kDefaultGeometry;
    OutputGeometry nv12 = kDefaultGeometry;
    OutputGeometry yuy2 = kDefaultGeometry;
};

// Order: active 301 → 301, 201, 101, 100; active 201 → 201, 301, 101, 100;
// otherwise 101, 100, 301, 201. Per subtype the producer's geometry (NV12's
// for 201, YUY2's for 301, RGB32's for 100 and 101) comes first, then the
// fixed sizes that it does not duplicate (same size and frame interval).
// A producer geometry that gives no valid type for its format (a zero
// value, or a rate whose frame interval is outside 1..10^9) is replaced by
// kDefaultGeometry, so the default format always exists.
OfferedTypeList build_offered_types(const ProducerGeometries& producer, SubtypeCode active);

// What active_subtype needs to know of one channel header.
struct HeaderFacts {
    bool mapped = false;         // the header mapping opened and mapped
    bool identityValid = false;  // magic "QVC3", version 3, size 320, instanceIndex = camera
    uint32_t formatKind = 0;
    int32_t state = 0;             // ChannelState
    uint32_t activeTransport = 0;  // ChannelFormat
    bool producerRunning = false;  // producerPid passes the process running test
};

// 1. The first of YUY2, NV12, RGB32 that is Live (valid, its own format,
//    running producer) gives 301, 201, 101. 2. Otherwise the first of
//    RGB32, NV12, YUY2 with a valid identity, a running producer and an
//    activeTransport in 1..3 gives 101, 201, 301 by that transport.
//    3. Otherwise 101.
SubtypeCode choose_active_subtype(const HeaderFacts& rgb32, const HeaderFacts& nv12, const HeaderFacts& yuy2);

}  // namespace qz
