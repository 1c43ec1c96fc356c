// STAND-IN until the media-types module lands.
#include "filter/pending/media_types_seam.h"

#include <uuids.h>

#include <cstring>

namespace qz {
namespace {
// The first GUID field holds the FOURCC in little-endian order: 0x3231564E is stored as 4E 56 31
// 32, the letters NV12.
const GUID kNV12 = {0x3231564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kYUY2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Bits per pixel averaged over the frame. Zero marks an unknown code, which make_video_media_type
// uses to refuse it before the two helpers below can fall through to their defaults.
int bits_of(int32_t code) {
    switch (code) {
        case 100: case 101: return 32;
        case 201: return 12;
        case 301: return 16;
        default: return 0;
    }
}
GUID subtype_of(int32_t code) {
    switch (code) {
        case 100: return MEDIASUBTYPE_ARGB32;
        case 101: return MEDIASUBTYPE_RGB32;
        case 201: return kNV12;
        default: return kYUY2;
    }
}
DWORD compression_of(int32_t code) {
    if (code == 201) return MAKEFOURCC('N', 'V', '1', '2');
    if (code == 301) return MAKEFOURCC('Y', 'U', 'Y', '2');
    return BI_RGB;
}
}  // namespace

// Returns a zeroed type with a null pbFormat when an argument is out of range or the allocation
// fails. On success the caller owns the format block and releases it with free_media_type.
AM_MEDIA_TYPE make_video_media_type(int32_t code, int32_t w, int32_t h, int64_t avg) {
    AM_MEDIA_TYPE mt{};
    int bits = bits_of(code);
    if (!bits || w <= 0 || h <= 0 || avg <= 0 || avg > 1000000000) return mt;
    uint64_t bytes = uint64_t(w) * uint64_t(h) * bits / 8;
    auto* vih = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (!vih) return mt;
    std::memset(vih, 0, sizeof *vih);
    vih->rcSource = vih->rcTarget = RECT{0, 0, w, h};
    // Frame times are in 100 ns units, so this is bytes per second times 8: a 1920 x 1080 NV12
    // frame of 3110400 bytes at avg 333333 gives 93312093 bytes, or 746496744 bits, per second.
    vih->dwBitRate = DWORD((bytes * 10000000 / uint64_t(avg)) * 8);
    vih->AvgTimePerFrame = avg;
    vih->bmiHeader.biSize = 40;
    vih->bmiHeader.biWidth = w;
    vih->bmiHeader.biHeight = h;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = WORD(bits);
    vih->bmiHeader.biCompression = compression_of(code);
    vih->bmiHeader.biSizeImage = DWORD(bytes);
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype_of(code);
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = ULONG(bytes);
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = sizeof(VIDEOINFOHEADER);
    mt.pbFormat = reinterpret_cast<BYTE*>(vih);
    return mt;
}

std::optional<VideoTypeInfo> parse_video_media_type(const AM_MEDIA_TYPE& mt) {
    // Must pass before the memcpy below. A format block may be longer than the struct, up to 4096
    // bytes, but only its leading VIDEOINFOHEADER is read.
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || !mt.pbFormat ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER) || mt.cbFormat > 4096 || mt.bTemporalCompression || mt.pUnk)
        return std::nullopt;
    VideoTypeInfo info;
    if (mt.subtype == MEDIASUBTYPE_RGB32) info.subtype = 101;
    else if (mt.subtype == MEDIASUBTYPE_ARGB32) info.subtype = 100;
    else if (mt.subtype == kNV12) info.subtype = 201;
    else if (mt.subtype == kYUY2) info.subtype = 301;
    else return std::nullopt;
    std::memcpy(&info.vih, mt.pbFormat, sizeof info.vih);
    const auto& b = info.vih.bmiHeader;
    // Requiring a positive height also refuses top-down RGB, which is marked by a negative one.
    if (b.biSize != 40 || b.biWidth <= 0 || b.biHeight <= 0 || info.vih.AvgTimePerFrame < 1 ||
        info.vih.AvgTimePerFrame > 1000000000 || b.biBitCount != bits_of(info.subtype))
        return std::nullopt;
    // NV12 shares one chroma pair among 2 x 2 pixels, so both sides must be even; the OR tests
    // both low bits at once. YUY2 shares chroma only along a row, so there only the width matters.
    if (info.subtype == 201 && ((b.biWidth | b.biHeight) & 1)) return std::nullopt;
    if (info.subtype == 301 && (b.biWidth & 1)) return std::nullopt;
    info.frameBytes = uint64_t(b.biWidth) * uint64_t(b.biHeight) * b.biBitCount / 8;
    // The cap keeps the size within a signed 32-bit value, so the 32-bit casts in
    // normalise_media_type lose nothing.
    if (info.frameBytes == 0 || info.frameBytes > 0x7FFFFFFF) return std::nullopt;
    return info;
}

// Needs the info that parse_video_media_type returned for this same mt, because pbFormat is
// written through without a check.
void normalise_media_type(AM_MEDIA_TYPE& mt, const VideoTypeInfo& info) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biSizeImage = DWORD(info.frameBytes);
    if (info.subtype == 100 || info.subtype == 101) vih->bmiHeader.biCompression = BI_RGB;
    mt.lSampleSize = ULONG(info.frameBytes);
    mt.bFixedSizeSamples = TRUE;
}

bool is_offered_type(const std::vector<AM_MEDIA_TYPE>& offered, const AM_MEDIA_TYPE& mt) {
    auto a = parse_video_media_type(mt);
    if (!a) return false;
    for (const auto& o : offered) {
        auto b = parse_video_media_type(o);
        // One unit of slack absorbs rounding of the frame time: 60 fps is 166666 when truncated
        // and 166667 when rounded, and the two match.
        if (b && b->subtype == a->subtype && b->vih.bmiHeader.biWidth == a->vih.bmiHeader.biWidth &&
            b->vih.bmiHeader.biHeight == a->vih.bmiHeader.biHeight &&
            llabs(b->vih.AvgTimePerFrame - a->vih.AvgTimePerFrame) <= 1)
            return true;
    }
    return false;
}

// Overwrites dst without freeing it, so dst must own nothing on entry.
HRESULT copy_media_type(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE& src) {
    dst = src;
    dst.pbFormat = nullptr;
    if (src.cbFormat && src.pbFormat) {
        dst.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src.cbFormat));
        if (!dst.pbFormat) {
            dst.cbFormat = 0;
            // No reference has been taken yet, so the pointer is dropped to keep a later
            // free_media_type from releasing one.
            dst.pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst.pbFormat, src.pbFormat, src.cbFormat);
    } else {
        dst.cbFormat = 0;
    }
    if (dst.pUnk) dst.pUnk->AddRef();
    return S_OK;
}

void free_media_type(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    // Clearing the pointers makes a second call harmless.
    mt = AM_MEDIA_TYPE{};
}

OfferedTypes build_offered_types(uint32_t) {
    static const int sizes[12][3] = {{1920, 1080, 60}, {1920, 1080, 30}, {1280, 720, 60},  {1280, 720, 30},
                                     {3840, 2160, 60}, {3840, 2160, 30}, {2160, 3840, 60}, {2160, 3840, 30},
                                     {1080, 1920, 60}, {1080, 1920, 30}, {720, 1280, 60},  {720, 1280, 30}};
    OfferedTypes out{};
    // Four codes by twelve sizes give 48 entries, the first of them equal to defaultFormat.
    // Integer division makes the frame time 166666 at 60 fps and 333333 at 30.
    for (int code : {101, 100, 301, 201})
        for (const auto& s : sizes) out.entries.push_back({code, s[0], s[1], 10000000 / s[2]});
    out.defaultFormat = {101, 1920, 1080, 166666};
    out.fpsNumerator = 60;
    out.fpsDenominator = 1;
    return out;
}

}  // namespace qz
