#pragma once
// AM_MEDIA_TYPE side of the camera's video formats: building, checking,
// copying and freeing DirectShow media types. The logic is in
// media_types.h; this file converts to and from the real structures.
//
// Ownership: a type's format block is CoTaskMemAlloc'd; copy_media_type
// copies the block into a new one and AddRefs pUnk; free_media_type frees
// the block, releases pUnk and zeroes the structure. A type handed to an
// application is itself CoTaskMemAlloc'd (new_media_type_copy) and the
// application frees it (delete_media_type is the matching release).
#include "filter/media_types.h"

#include <windows.h>
#include <dshow.h>

#include <optional>
#include <span>

namespace qz {

// The type of (code, w, h, avg): MEDIATYPE_Video, FORMAT_VideoInfo, fixed
// size samples, lSampleSize = frame bytes, an 88-byte VIDEOINFOHEADER (see
// make_video_type_info). All fields zero when the values are refused or
// the format block cannot be allocated. Free with free_media_type.
AM_MEDIA_TYPE make_video_media_type(SubtypeCode code, int32_t width, int32_t height, int64_t avg_time_per_frame);

// Accepts or refuses an application's type; never writes to it.
std::optional<VideoTypeInfo> parse_video_media_type(const AM_MEDIA_TYPE& type);

// The type parses, and some type of `offered` parses to the same subtype,
// biWidth and biHeight with an AvgTimePerFrame within 1. The caller holds
// the pin's lock.
bool is_offered_type(std::span<const AM_MEDIA_TYPE> offered, const AM_MEDIA_TYPE& type);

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

}  // namespace qz
