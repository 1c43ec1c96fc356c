// The one place that chooses the video placer: the video processor in the
// shipped build, the CPU placer in the Wine test build (QZ_WINE_STANDINS).
#include "native/video/video_placer.h"

namespace qz {

std::unique_ptr<VideoPlacer> create_video_placer(CanvasBackend& canvas, int32_t fps, const VideoProbe& probe,
                                                 int32_t layout_rotation, int32_t ox, int32_t oy) {
#ifdef QZ_WINE_STANDINS
    (void)fps;
    auto placer = create_cpu_video_placer(canvas, probe);
#else
    auto placer = create_processor_video_placer(canvas, fps, probe);
#endif
    placer->place(layout_rotation, ox, oy);
    return placer;
}

}  // namespace qz
