/*
 * Tests whether cameras are held by a producer and turns the result into names and a sentence for
 * the user. instance_busy is the shared test, which the other functions apply to a camera mask in
 * ascending order. occupied_text then looks at the chosen camera again to find its holder, and
 * falls back to a general text when none can be named, for instance because it left in between.
 */
#include "obs-plugin/session/occupancy.h"

#include "channel/channel_header_mapping.h"
#include "channel/channel_header_reader.h"
#include "channel/settings/instance_settings.h"
#include "channel/liveness.h"
#include "channel/object_names.h"
#include "channel/win32/utf8.h"
#include "obs-plugin/core/fanout_rules.h"

#include <cstring>
#include <string_view>

bool instance_busy(uint32_t index, LeaseTest lease) {
    if (qz::producer_present(index)) return true;
    return lease == LeaseTest::Probe ? qz::producer_lease_held(index)
                                     : qz::object_exists(qz::file_producer_name(index), qz::ObjectKind::Event);
}

std::string camera_display_name(uint32_t index) { return qz::to_utf8(qz::instance_display_name(index)); }

std::string selected_device_names(uint32_t mask) {
    // Read once, so that all names in the list come from the same settings.
    const qz::InstanceSettings settings = qz::read_instance_settings();
    std::string names;
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i) {
        if (!(mask >> i & 1u)) continue;
        if (!names.empty()) names += ", ";
        names += qz::to_utf8(qz::instance_display_name(settings, i));
    }
    return names;
}

std::string busy_device_names(uint32_t mask, LeaseTest lease) {
    uint32_t busy = 0;
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i)
        if ((mask >> i & 1u) && instance_busy(i, lease)) busy |= 1u << i;
    return selected_device_names(busy);
}

std::string occupied_text(uint32_t mask, const TextLookup& text, LeaseTest lease) {
    uint32_t t = 0;
    for (uint32_t i = 0; i < qz::kMaxInstances; ++i) {
        if ((mask >> i & 1u) && instance_busy(i, lease)) {
            t = i;
            break;
        }
    }
    // Asked through the event in both lease modes: only the kind of holder matters here, so the
    // lease need not be touched.
    if (qz::object_exists(qz::file_producer_name(t), qz::ObjectKind::Event))
        return expand_text(text("Occupied.LocalMedia"), {camera_display_name(t)});
    const uint32_t self = GetCurrentProcessId();
    for (uint32_t format = 1; format <= 3; ++format) {
        const auto m = qz::ChannelHeaderMapping::open(format, t, qz::ChannelHeaderMapping::Access::ReadOnly);
        if (!m.valid()) continue;
        const qz::ChannelHeader h = qz::copy_channel_header(m.view());
        // A header counts only if it is for this camera, Live, and from another process; this
        // process's own id would name OBS itself as the occupier.
        if (!qz::header_identity_valid(h) || h.instanceIndex != t ||
            h.state != static_cast<int32_t>(qz::ChannelState::Live) || h.producerPid == self)
            continue;
        // The length is bounded by the array, since a name that fills it has no terminating zero.
        const std::string_view name(h.producerName, strnlen(h.producerName, sizeof(h.producerName)));
        const std::string producer = name.empty() ? text("Occupied.UnknownProducer") : std::string(name);
        return expand_text(text("Occupied.Detail"), {producer, std::to_string(h.producerPid)});
    }
    return text("Occupied.UnknownProducer");
}
