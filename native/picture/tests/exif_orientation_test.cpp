/*
 * Builds small JPEG files in memory and checks the orientation that jpeg_exif_orientation reads
 * from them. The helpers nest: a TIFF block goes into an EXIF payload, that into a marker segment,
 * and the segments into a file. Malformed or missing data must give 1, the same answer as an
 * upright picture. The second test cuts a good file at each length to exercise the bounds checks.
 */
#include "native/picture/exif_orientation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v, bool little) {
    if (little)
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    else
        b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
}
// Little-endian puts the low half first, big-endian the high half; put16 then orders the bytes
// within each half.
void put32(Bytes& b, uint32_t v, bool little) {
    put16(b, little ? uint16_t(v) : uint16_t(v >> 16), little);
    put16(b, little ? uint16_t(v >> 16) : uint16_t(v), little);
}

// The defaults describe a valid little-endian block with orientation 6, so a case changes only the
// fields it is about.
struct Tiff {
    bool little = true;
    uint16_t tag = 0x0112, type = 3;
    uint32_t count = 1;
    uint16_t value = 6;
    // The header takes 2 + 2 + 4 = 8 bytes, so the directory follows it directly. Changing this
    // field alters the stored offset only; the entries stay where they are.
    uint32_t ifdOffset = 8;
    // Like the offset, this is only the number written: tiff() emits two entries whatever it says.
    uint16_t entries = 2;  // a tag before the orientation
};

Bytes tiff(const Tiff& t) {
    Bytes b;
    b.insert(b.end(), t.little ? std::initializer_list<uint8_t>{'I', 'I'} : std::initializer_list<uint8_t>{'M', 'M'});
    // 42 is the fixed number that follows the byte order mark in a TIFF header.
    put16(b, 42, t.little);
    put32(b, t.ifdOffset, t.little);
    put16(b, t.entries, t.little);
    // 0x010F Make, ASCII, pointing nowhere in particular
    put16(b, 0x010F, t.little), put16(b, 2, t.little), put32(b, 4, t.little), put32(b, 0, t.little);
    put16(b, t.tag, t.little), put16(b, t.type, t.little), put32(b, t.count, t.little);
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, so the
    // padding comes after it.
    put16(b, t.value, t.little), put16(b, 0, t.little);
    put32(b, 0, t.little);  // next IFD
    return b;
}

// The stored length is big-endian and counts its own two bytes but not the marker: the 14-byte
// JFIF payload gives 16. A payload may hold at most 65533 bytes.
Bytes segment(uint8_t marker, const Bytes& payload) {
    Bytes b = {0xFF, marker, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes exif_payload(const Bytes& tiff_block) {
    Bytes p = {'E', 'x', 'i', 'f', 0, 0};
    p.insert(p.end(), tiff_block.begin(), tiff_block.end());
    return p;
}

// Wraps the segments between the start marker and a token scan with an end marker. There is no
// decodable image, as only the headers matter here.
Bytes jpeg(const std::vector<Bytes>& segments) {
    Bytes b = {0xFF, 0xD8};
    for (const Bytes& s : segments) b.insert(b.end(), s.begin(), s.end());
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9});
    return b;
}

uint32_t read(const Bytes& b) { return jpeg_exif_orientation(b.data(), b.size()); }

TEST(ExifOrientation, Table) {
    const Bytes jfif = segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0});
    // Shares the APP1 marker with EXIF but lacks its signature, so the reader has to go on to the
    // next segment.
    const Bytes xmp = segment(0xE1, Bytes{'h', 't', 't', 'p', ':', '/', '/'});
    Tiff be;
    be.little = false;
    Tiff v8;
    v8.value = 8;
    Tiff v9;
    v9.value = 9;
    Tiff v0;
    v0.value = 0;
    Tiff as_long;
    as_long.type = 4;
    Tiff two_values;
    two_values.count = 2;
    Tiff ifd_past_end;
    // So near the 32-bit limit that adding 16 wraps to 0, which a bounds check done in 32 bits
    // would let through.
    ifd_past_end.ifdOffset = 0xFFFFFFF0u;
    Tiff many_entries;
    many_entries.entries = 0xFFFF;  // the walk runs off the segment looking for the tag
    // Without the tag the search cannot end early and must meet the end of the segment.
    many_entries.tag = 0x0110;
    Tiff other_tag;
    other_tag.tag = 0x0110;

    struct Case {
        const char* what;
        Bytes file;
        uint32_t want;
    } cases[] = {
        {"little-endian 6", jpeg({segment(0xE1, exif_payload(tiff({})))}), 6},
        {"big-endian 6", jpeg({segment(0xE1, exif_payload(tiff(be)))}), 6},
        {"after JFIF and an XMP APP1", jpeg({jfif, xmp, segment(0xE1, exif_payload(tiff(v8)))}), 8},
        {"no EXIF", jpeg({jfif}), 1},
        {"value 9 is not an orientation", jpeg({segment(0xE1, exif_payload(tiff(v9)))}), 1},
        {"value 0", jpeg({segment(0xE1, exif_payload(tiff(v0)))}), 1},
        {"LONG instead of SHORT", jpeg({segment(0xE1, exif_payload(tiff(as_long)))}), 1},
        {"count 2", jpeg({segment(0xE1, exif_payload(tiff(two_values)))}), 1},
        {"IFD offset past the segment", jpeg({segment(0xE1, exif_payload(tiff(ifd_past_end)))}), 1},
        {"entry count past the segment", jpeg({segment(0xE1, exif_payload(tiff(many_entries)))}), 1},
        {"no orientation tag", jpeg({segment(0xE1, exif_payload(tiff(other_tag)))}), 1},
        {"not a JPEG", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 1},
        {"empty", Bytes{}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.file), c.want) << c.what;
}

TEST(ExifOrientation, TruncatedFilesNeverReadPastTheEnd) {
    const Bytes whole = jpeg({segment(0xE1, exif_payload(tiff({})))});
    ASSERT_EQ(read(whole), 6u);
    for (size_t n = 0; n < whole.size(); ++n) {
        // A copy of exactly n bytes, so that ASan sees any read beyond it.
        Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        const uint32_t o = jpeg_exif_orientation(cut.data(), cut.size());
        // Both answers are allowed, because a cut behind the orientation entry may still leave it
        // readable.
        EXPECT_TRUE(o == 1 || o == 6) << n;
    }
    // A segment length larger than the file.
    Bytes lying = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0};
    // The segment claims 65535 bytes in a file of 12.
    EXPECT_EQ(read(lying), 1u);
}

}  // namespace
}  // namespace qz
