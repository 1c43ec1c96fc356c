/*
 * Finds the orientation in two stages. jpeg_exif_orientation steps from marker to marker until it
 * meets an Exif segment, then hands the TIFF block inside to tiff_orientation, which scans the
 * first directory through the bounds-checked Reader. The first Exif segment decides, even when it
 * holds no usable orientation.
 */
#include "native/picture/exif_orientation.h"

#include <cstring>

namespace qz {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;

struct Reader {
    const uint8_t* data;
    size_t size;
    bool little;

    bool u16(size_t at, uint16_t& v) const {
        // Subtracting after the first test avoids at + 2, which could wrap for a huge offset taken
        // from the data.
        if (at > size || size - at < 2) return false;
        v = little ? uint16_t(data[at] | data[at + 1] << 8) : uint16_t(data[at] << 8 | data[at + 1]);
        return true;
    }
    bool u32(size_t at, uint32_t& v) const {
        if (at > size || size - at < 4) return false;
        const uint8_t* p = data + at;
        v = little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                   : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
        return true;
    }
};

// The orientation in a TIFF block (the APP1 payload after "Exif\0\0").
uint32_t tiff_orientation(const uint8_t* tiff, size_t size) {
    if (size < 8) return 1;
    Reader r{tiff, size, false};
    if (tiff[0] == 'I' && tiff[1] == 'I')
        r.little = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    uint16_t magic = 0;
    uint32_t ifd = 0;
    if (!r.u16(2, magic) || magic != 42 || !r.u32(4, ifd)) return 1;
    uint16_t count = 0;
    if (!r.u16(ifd, count)) return 1;
    for (uint32_t i = 0; i < count; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries, with offsets taken from the
        // TIFF header. With ifd = 8, entry 1 starts at 8 + 2 + 12 = 22 and its value at 30.
        const size_t entry = size_t{ifd} + 2 + size_t{i} * 12;
        uint16_t tag = 0, type = 0, value = 0;
        uint32_t n = 0;
        // A SHORT fills the first two bytes of the 4-byte value field in either byte order, so u16
        // at + 8 is enough.
        if (!r.u16(entry, tag) || !r.u16(entry + 2, type) || !r.u32(entry + 4, n) || !r.u16(entry + 8, value)) return 1;
        if (tag != kOrientationTag) continue;
        if (type != kTypeShort || n != 1 || value < 1 || value > 8) return 1;
        return value;
    }
    return 1;
}

}  // namespace

uint32_t jpeg_exif_orientation(const uint8_t* data, size_t size) noexcept {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return 1;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return 1;              // end of image, start of scan: no more metadata
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            at += 2;
            continue;
        }
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        // The length counts its own two bytes but not the marker, hence the minimum of 2 and the 2
        // + length step below.
        if (length < 2 || length > size - at - 2) return 1;
        const uint8_t* payload = data + at + 4;
        const size_t payload_size = length - 2;
        if (marker == 0xE1 && payload_size >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0)
            return tiff_orientation(payload + 6, payload_size - 6);
        at += 2 + length;
    }
    return 1;
}

}  // namespace qz
