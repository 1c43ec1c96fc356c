/*
 * Carries video media types between the DirectShow structures and the plain layouts, while the
 * format rules themselves stay in the plain functions. Building takes a finished plain header and
 * copies it into a freshly allocated block; checking goes the other way, through a borrowed view
 * of the Windows structure. Matching against an offered list parses both sides and compares the
 * results. The copy and free functions at the end keep one owner per format block and one counted
 * reference per pUnk.
 */
#include "filter/media/media_type_win.h"

#include <cstddef>
#include <cstring>

namespace qz {

// The plain layouts must match the Windows structures byte for byte.
static_assert(sizeof(Guid) == sizeof(GUID));
static_assert(sizeof(Rect32) == sizeof(RECT));
static_assert(sizeof(BitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
static_assert(offsetof(BitmapInfoHeader, biCompression) == offsetof(BITMAPINFOHEADER, biCompression));
static_assert(offsetof(BitmapInfoHeader, biSizeImage) == offsetof(BITMAPINFOHEADER, biSizeImage));
static_assert(sizeof(VideoInfoHeader) == sizeof(VIDEOINFOHEADER));
static_assert(offsetof(VideoInfoHeader, dwBitRate) == offsetof(VIDEOINFOHEADER, dwBitRate));
static_assert(offsetof(VideoInfoHeader, AvgTimePerFrame) == offsetof(VIDEOINFOHEADER, AvgTimePerFrame));
static_assert(offsetof(VideoInfoHeader, bmiHeader) == offsetof(VIDEOINFOHEADER, bmiHeader));

// Copies bytes because the two GUID types are unrelated to the compiler; the size assertion above
// is what keeps this copy and its reverse within bounds.
Guid to_plain_guid(const GUID& g) noexcept {
    Guid out;
    std::memcpy(&out, &g, sizeof out);
    return out;
}

GUID to_win_guid(const Guid& g) noexcept {
    GUID out;
    std::memcpy(&out, &g, sizeof out);
    return out;
}

namespace {

// The result borrows pbFormat and pUnk without copying or AddRef, so it may be used only while `t`
// and its block are alive.
MediaTypeFields fields_of(const AM_MEDIA_TYPE& t) {
    MediaTypeFields f{};
    f.majortype = to_plain_guid(t.majortype);
    f.subtype = to_plain_guid(t.subtype);
    f.bFixedSizeSamples = t.bFixedSizeSamples;
    f.bTemporalCompression = t.bTemporalCompression;
    f.lSampleSize = t.lSampleSize;
    f.formattype = to_plain_guid(t.formattype);
    f.pUnk = t.pUnk;
    f.cbFormat = t.cbFormat;
    f.pbFormat = t.pbFormat;
    return f;
}

}  // namespace

AM_MEDIA_TYPE make_video_media_type(SubtypeCode code, int32_t width, int32_t height, int64_t avg_time_per_frame) {
    AM_MEDIA_TYPE t{};
    const auto info = make_video_type_info(code, width, height, avg_time_per_frame);
    // Both early returns hand back the zeroed structure, so a caller can recognise failure by a
    // null pbFormat, and freeing the result does nothing.
    if (!info) return t;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (!block) return t;
    std::memcpy(block, &info->vih, sizeof(VIDEOINFOHEADER));
    // f.pbFormat points into the local `info`, which dies on return. Only the values are taken
    // from `f`; the returned type must point at `block` instead.
    const MediaTypeFields f = video_media_type_fields(*info, info->vih);
    t.majortype = to_win_guid(f.majortype);
    t.subtype = to_win_guid(f.subtype);
    t.bFixedSizeSamples = TRUE;
    t.bTemporalCompression = FALSE;
    t.lSampleSize = f.lSampleSize;
    t.formattype = to_win_guid(f.formattype);
    t.pUnk = nullptr;
    t.cbFormat = sizeof(VIDEOINFOHEADER);
    t.pbFormat = block;
    return t;
}

std::optional<VideoTypeInfo> parse_video_media_type(const AM_MEDIA_TYPE& type) {
    return parse_video_media_type(fields_of(type));
}

std::optional<size_t> offered_type_index(std::span<const UniqueMediaType> offered, const AM_MEDIA_TYPE& type) {
    const auto wanted = parse_video_media_type(type);
    if (!wanted) return std::nullopt;
    for (size_t i = 0; i < offered.size(); ++i) {
        // Entries are parsed afresh on each call, and one that does not parse is passed over, so
        // the returned index still counts positions in the full span.
        const auto have = parse_video_media_type(offered[i].get());
        if (have && same_offered_format(*have, *wanted)) return i;
    }
    return std::nullopt;
}

bool is_offered_type(std::span<const UniqueMediaType> offered, const AM_MEDIA_TYPE& type) {
    return offered_type_index(offered, type).has_value();
}

void normalise_accepted_type(AM_MEDIA_TYPE& type, const VideoTypeInfo& info) {
    // Works on a local copy because the block may be unaligned for VideoInfoHeader. Only the first
    // 88 bytes are written back; any bytes behind them stay as they were.
    VideoInfoHeader vih;
    std::memcpy(&vih, type.pbFormat, sizeof vih);
    normalise_video_info(vih, info);
    std::memcpy(type.pbFormat, &vih, sizeof vih);
    type.lSampleSize = ULONG(info.frameBytes);
    type.bFixedSizeSamples = TRUE;
}

HRESULT copy_media_type(AM_MEDIA_TYPE& out, const AM_MEDIA_TYPE& source) {
    out = source;
    // The assignment above also copied the source's pointers. They are cleared before anything can
    // fail, or `out` would share the source's block and both would free it.
    out.pbFormat = nullptr;
    out.pUnk = nullptr;
    if (source.cbFormat != 0 && source.pbFormat != nullptr) {
        out.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        if (!out.pbFormat) {
            out = AM_MEDIA_TYPE{};
            return E_OUTOFMEMORY;
        }
        std::memcpy(out.pbFormat, source.pbFormat, source.cbFormat);
    } else {
        // A length without a pointer, or a pointer with length 0, becomes an empty block, so the
        // copy's length and pointer agree.
        out.cbFormat = 0;
    }
    if (source.pUnk) {
        // The reference is taken last, after the allocation that can fail, so the error path has
        // none to give back.
        out.pUnk = source.pUnk;
        out.pUnk->AddRef();
    }
    return S_OK;
}

void free_media_type(AM_MEDIA_TYPE& type) noexcept {
    if (type.pbFormat) CoTaskMemFree(type.pbFormat);
    if (type.pUnk) type.pUnk->Release();
    // Zeroing makes a second call on the same structure harmless, since both pointers are then
    // null.
    type = AM_MEDIA_TYPE{};
}

AM_MEDIA_TYPE* new_media_type_copy(const AM_MEDIA_TYPE& source) {
    auto* t = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!t) return nullptr;
    *t = AM_MEDIA_TYPE{};
    if (FAILED(copy_media_type(*t, source))) {
        // A failed copy leaves *t zeroed and owning nothing, so freeing the outer structure is
        // enough.
        CoTaskMemFree(t);
        return nullptr;
    }
    return t;
}

void delete_media_type(AM_MEDIA_TYPE* type) noexcept {
    if (!type) return;
    free_media_type(*type);
    CoTaskMemFree(type);
}

}  // namespace qz
