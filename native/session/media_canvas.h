#pragma once
// The media session's drawing surface: a BGRA canvas of fixed size on its
// own Direct3D device, from which every publish copies into the camera's
// shared texture. Created at the session's first open, it keeps its size
// and rate for the session's life, whatever later layouts ask.
#include "channel/channel_producer.h"
#include "native/canvas/canvas_backend.h"
#include "native/placement/layout_rules.h"
#include "native/placement/placement.h"

#include <cstdint>
#include <memory>

namespace qz {

struct MediaCanvas {
    // Creates the canvas of layout.width x layout.height on its device and
    // announces it in the session's header: the header's producer fields
    // again (Idle), the adapter LUID, then the epoch. A header closed by
    // stop is left closed. Throws MediaError.
    static std::unique_ptr<MediaCanvas> create(uint32_t instance, const LayoutFields& layout, ChannelProducer& header,
                                               bool stopped);

    std::unique_ptr<CanvasBackend> backend;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 0;
    int64_t counterFrequency = 1;
    LayoutFields layout;    // the session's current layout
    PlacedRect placedRect;  // where the picture or frame was last placed
};

}  // namespace qz
