#pragma once
// The EXIF orientation of a JPEG, read from its bytes: the APP1 "Exif"
// segment, its TIFF header (either byte order), IFD0, tag 0x0112 (a SHORT).
// This is where the imaging component's query "/app1/ifd/{ushort=274}"
// looks. Every offset and count is checked against the data; anything
// malformed, missing or out of 1..8 reads as 1. Pure: both trees.
#include <cstddef>
#include <cstdint>

namespace qz {

uint32_t jpeg_exif_orientation(const uint8_t* data, size_t size) noexcept;

// The EXIF segments sit at the start of a JPEG; this much of the file is
// enough to find them (an APP segment holds at most 65535 bytes).
inline constexpr size_t kExifSearchBytes = 1u << 20;

}  // namespace qz
