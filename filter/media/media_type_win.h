#pragma once
// AM_MEDIA_TYPE side of the camera's video formats: building, checking,
// copying and freeing DirectShow media types. The logic is in
// media_types.h; this file converts to and from the real structures.
//
// Ownership: a type's format block is CoTaskMemAlloc'd; copy_media_type
// copies the block into a new one and AddRefs pUnk; free_media_type frees
// the block, releases pUnk and zeroes the structure. A type handed to an
// application is itself CoTaskMemAlloc'd (new_media_type_copy) and the
// application frees it (delete_media_type is the matching release). The
// owners UniqueMediaType and UniqueMediaTypePtr hold one of each.
#include "filter/media/media_types.h"
#include "channel/win32/win_handle.h"

#include <windows.h>
#include <dshow.h>

#include <optional>
#include <span>
#include <utility>

namespace qz {

// The plain layout of a GUID and back.
Guid to_plain_guid(const GUID& guid) noexcept;
GUID to_win_guid(const Guid& guid) noexcept;

// The type of (code, w, h, avg): MEDIATYPE_Video, FORMAT_VideoInfo, fixed
// size samples, lSampleSize = frame bytes, an 88-byte VIDEOINFOHEADER (see
// make_video_type_info). All fields zero when the values are refused or
// the format block cannot be allocated. Free with free_media_type.
AM_MEDIA_TYPE make_video_media_type(SubtypeCode code, int32_t width, int32_t height, int64_t avg_time_per_frame);

// Accepts or refuses an application's type; never writes to it.
std::optional<VideoTypeInfo> parse_video_media_type(const AM_MEDIA_TYPE& type);

class UniqueMediaType;

// The type parses, and some type of `offered` parses to the same subtype,
// biWidth and biHeight with an AvgTimePerFrame within 1. The caller holds
// the pin's lock.
bool is_offered_type(std::span<const UniqueMediaType> offered, const AM_MEDIA_TYPE& type);
// The position in `offered` of the first type is_offered_type matches.
std::optional<size_t> offered_type_index(std::span<const UniqueMediaType> offered, const AM_MEDIA_TYPE& type);

// Normalises the stored copy of an accepted type: biPlanes 1, biSizeImage
// and lSampleSize frame bytes, biCompression 0 for RGB32/ARGB32, fixed
// size samples. `type` must own a format block of at least 88 bytes.
void normalise_accepted_type(AM_MEDIA_TYPE& type, const VideoTypeInfo& info);

// Deep copy into `out` (which must not own anything): S_OK, or
// E_OUTOFMEMORY with `out` zeroed when the format block cannot be copied.
HRESULT copy_media_type(AM_MEDIA_TYPE& out, const AM_MEDIA_TYPE& source);

// Frees the format block, releases pUnk, zeroes the structure.
void free_media_type(AM_MEDIA_TYPE& type) noexcept;

// A CoTaskMemAlloc'd deep copy for an application; nullptr when it or its
// format block cannot be allocated.
AM_MEDIA_TYPE* new_media_type_copy(const AM_MEDIA_TYPE& source);

// Frees a type made by new_media_type_copy (or handed out by DirectShow).
void delete_media_type(AM_MEDIA_TYPE* type) noexcept;

// An AM_MEDIA_TYPE held by value whose format block and pUnk this object
// owns. get() is the structure itself; receive() empties it for an
// out-parameter (ConnectionMediaType, copy_media_type).
class UniqueMediaType {
public:
    UniqueMediaType() = default;
    // Adopts a type that owns its block (make_video_media_type's result).
    explicit UniqueMediaType(const AM_MEDIA_TYPE& owned) noexcept : type_(owned) {}
    ~UniqueMediaType() { free_media_type(type_); }
    UniqueMediaType(UniqueMediaType&& other) noexcept : type_(other.release()) {}
    UniqueMediaType& operator=(UniqueMediaType&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueMediaType(const UniqueMediaType&) = delete;
    UniqueMediaType& operator=(const UniqueMediaType&) = delete;

    AM_MEDIA_TYPE& get() noexcept { return type_; }
    const AM_MEDIA_TYPE& get() const noexcept { return type_; }
    AM_MEDIA_TYPE* receive() noexcept {
        reset();
        return &type_;
    }
    [[nodiscard]] AM_MEDIA_TYPE release() noexcept { return std::exchange(type_, AM_MEDIA_TYPE{}); }
    void reset(const AM_MEDIA_TYPE& owned = AM_MEDIA_TYPE{}) noexcept {
        free_media_type(type_);
        type_ = owned;
    }

private:
    AM_MEDIA_TYPE type_{};
};

// A CoTaskMemAlloc'd type handed out by a pin (GetFormat, GetStreamCaps,
// enumeration).
struct MediaTypePtrTraits {
    using type = AM_MEDIA_TYPE*;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type t) noexcept { delete_media_type(t); }
};
using UniqueMediaTypePtr = UniqueAny<MediaTypePtrTraits>;

}  // namespace qz
