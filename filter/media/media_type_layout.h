#pragma once
// Plain layouts of the DirectShow media-type structures, so that format
// logic builds without Windows headers (host tree). The layouts match the
// Win64 AM_MEDIA_TYPE field set and VIDEOINFOHEADER byte for byte; the
// Windows build checks that with static_asserts (media_type_win.cpp).
#include <cstddef>
#include <cstdint>

namespace qz {

// A GUID as its in-memory bytes (Data1..Data3 little-endian).
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

// The FOURCC subtype {XXXXXXXX-0000-0010-8000-00AA00389B71}.
constexpr Guid fourcc_guid(uint32_t fourcc) {
    return Guid{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

inline constexpr Guid kMediaTypeVideo = fourcc_guid(fourcc('v', 'i', 'd', 's'));
inline constexpr Guid kFormatVideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr Guid kSubtypeRgb32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kSubtypeArgb32 = {0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}};
inline constexpr Guid kSubtypeNv12 = fourcc_guid(fourcc('N', 'V', '1', '2'));
inline constexpr Guid kSubtypeYuy2 = fourcc_guid(fourcc('Y', 'U', 'Y', '2'));

struct Rect32 {
    int32_t left, top, right, bottom;
};

struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct VideoInfoHeader {
    Rect32 rcSource;
    Rect32 rcTarget;
    uint32_t dwBitRate;
    uint32_t dwBitErrorRate;
    int64_t AvgTimePerFrame;
    BitmapInfoHeader bmiHeader;
};
static_assert(sizeof(VideoInfoHeader) == 88);
static_assert(offsetof(VideoInfoHeader, AvgTimePerFrame) == 40);
static_assert(offsetof(VideoInfoHeader, bmiHeader) == 48);

// The fields of an AM_MEDIA_TYPE. pUnk is only looked at for null-ness;
// pbFormat points at cbFormat readable bytes (or is null).
struct MediaTypeFields {
    Guid majortype;
    Guid subtype;
    int32_t bFixedSizeSamples;
    int32_t bTemporalCompression;
    uint32_t lSampleSize;
    Guid formattype;
    const void* pUnk;
    uint32_t cbFormat;
    const uint8_t* pbFormat;
};

}  // namespace qz
