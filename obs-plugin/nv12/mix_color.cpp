/*
 * Translates OBS's colour space and range into header codes; a range other than full counts as
 * limited, and a space other than sRGB gets the BT.709 curve.
 */
#include "obs-plugin/nv12/mix_color.h"

MixColor nv12_mix_color(video_colorspace space, video_range_type range) noexcept {
    MixColor c;
    c.header.range = range == VIDEO_RANGE_FULL ? qz::ColorRange::Full : qz::ColorRange::Limited;
    c.header.matrix = qz::ColorMatrix::Bt709;
    c.header.transfer = space == VIDEO_CS_SRGB ? qz::ColorTransfer::Srgb : qz::ColorTransfer::Bt709;
    if (space == VIDEO_CS_601 || space == VIDEO_CS_2100_PQ || space == VIDEO_CS_2100_HLG)
        c.mismatch = get_video_colorspace_name(space);
    return c;
}
