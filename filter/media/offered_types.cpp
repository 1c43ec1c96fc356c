/*
 * Builds the ordered list of video types to offer from the producers' geometries, and picks the
 * subtype that leads it from the state of three channel headers. For each subtype the producer's
 * own geometry comes first, or a default if that cannot form a valid type, followed by the fixed
 * sizes without repeats. The chosen subtype also decides the default format. Everything is
 * computed from the arguments and constants.
 */
#include "filter/media/offered_types.h"

namespace qz {
namespace {

constexpr uint32_t code(ChannelFormat f) { return static_cast<uint32_t>(f); }

bool usable_for(const OutputGeometry& g, SubtypeCode code) {
    if (g.width == 0 || g.height == 0 || g.fpsNumerator == 0 || g.fpsDenominator == 0) return false;
    // Keeps the casts to int32_t below from turning a huge size negative.
    if (g.width > INT32_MAX || g.height > INT32_MAX) return false;
    const auto info = make_video_type_info(code, int32_t(g.width), int32_t(g.height),
                                           frame_interval(g.fpsNumerator, g.fpsDenominator));
    if (!info) return false;
    // Parsing the type just built adds the parity rule that building lacks, so an odd NV12 width
    // is refused here and not when an application asks for it.
    return parse_video_media_type(video_media_type_fields(*info, info->vih)).has_value();
}

OutputGeometry geometry_for(const ProducerGeometries& p, SubtypeCode code) {
    const OutputGeometry& g = code == SubtypeCode::NV12 ? p.nv12 : code == SubtypeCode::YUY2 ? p.yuy2 : p.rgb32;
    // The default replaces size and rate together, for this subtype alone: an odd width can rule
    // out NV12 while RGB32 keeps the producer's geometry. ARGB32 shares the RGB32 geometry.
    return usable_for(g, code) ? g : kDefaultGeometry;
}

OfferedType entry_of(SubtypeCode code, const OutputGeometry& g) {
    return OfferedType{code, int32_t(g.width), int32_t(g.height), frame_interval(g.fpsNumerator, g.fpsDenominator)};
}

std::array<SubtypeCode, 4> subtype_order(SubtypeCode active) {
    using S = SubtypeCode;
    switch (active) {
        case S::YUY2: return {S::YUY2, S::NV12, S::RGB32, S::ARGB32};
        case S::NV12: return {S::NV12, S::YUY2, S::RGB32, S::ARGB32};
        default: return {S::RGB32, S::ARGB32, S::YUY2, S::NV12};
    }
}

bool is_live(const HeaderFacts& h, ChannelFormat format) {
    return h.mapped && h.identityValid && h.formatKind == code(format) &&
           h.state == static_cast<int32_t>(ChannelState::Live) && h.producerRunning;
}

}  // namespace

OfferedTypeList build_offered_types(const ProducerGeometries& producer, SubtypeCode active) {
    OfferedTypeList list{};
    for (SubtypeCode code : subtype_order(active)) {
        const OutputGeometry g = geometry_for(producer, code);
        // Duplicates are searched from here on, because the same size under an earlier subtype is
        // a different type.
        const size_t first = list.entries.size();
        list.entries.push_back(entry_of(code, g));
        for (const OutputGeometry& fixed : FixedOutputSizes) {
            const OfferedType e = entry_of(code, fixed);
            bool duplicate = false;
            for (size_t i = first; i < list.entries.size(); ++i) {
                const OfferedType& have = list.entries[i];
                // Intervals are compared, not fractions, so 60/2 and 30/1 count as equal: both
                // give 333333.
                duplicate = duplicate || (have.width == e.width && have.height == e.height &&
                                          have.avgTimePerFrame == e.avgTimePerFrame);
            }
            if (!duplicate) list.entries.push_back(e);
        }
    }
    // An active ARGB32 also gets RGB32 as its default, matching the order above, where RGB32
    // leads.
    const SubtypeCode def = (active == SubtypeCode::YUY2 || active == SubtypeCode::NV12) ? active : SubtypeCode::RGB32;
    list.defaultGeometry = geometry_for(producer, def);
    list.defaultFormat = entry_of(def, list.defaultGeometry);
    return list;
}

SubtypeCode choose_active_subtype(const HeaderFacts& rgb32, const HeaderFacts& nv12, const HeaderFacts& yuy2) {
    if (is_live(yuy2, ChannelFormat::YUY2)) return SubtypeCode::YUY2;
    if (is_live(nv12, ChannelFormat::NV12)) return SubtypeCode::NV12;
    if (is_live(rgb32, ChannelFormat::RGB32)) return SubtypeCode::RGB32;
    for (const HeaderFacts* h : {&rgb32, &nv12, &yuy2}) {
        // Reached when no channel is live in its own format. A running producer's activeTransport
        // then decides, and the headers are tried with RGB32 first, unlike the YUY2-first order
        // above.
        if (!h->mapped || !h->identityValid || !h->producerRunning) continue;
        switch (static_cast<ChannelFormat>(h->activeTransport)) {
            case ChannelFormat::RGB32: return SubtypeCode::RGB32;
            case ChannelFormat::NV12: return SubtypeCode::NV12;
            case ChannelFormat::YUY2: return SubtypeCode::YUY2;
            // Leaves just the switch, so an unrecognised value moves on to the next header.
            default: break;
        }
    }
    return SubtypeCode::RGB32;
}

}  // namespace qz
