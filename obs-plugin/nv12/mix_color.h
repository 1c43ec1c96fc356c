#pragma once
// What an NV12 channel header says of the colour of a video mix's frames.
// The header knows the BT.709 matrix with the BT.709 or the sRGB curve, in
// limited or full range; OBS's Rec. 601 and Rec. 2100 mixes have no code
// there, and get the nearest description with a mismatch to warn about.
#include "channel/channel_header_writer.h"
#include "obs-plugin/obs_api/obs_api.h"

struct MixColor {
    qz::ColorDescription header;
    // The colour space's name when the header cannot describe it, else null.
    const char* mismatch = nullptr;
};

MixColor nv12_mix_color(video_colorspace space, video_range_type range) noexcept;
