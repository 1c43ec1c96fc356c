#pragma once
// A small DirectShow capture graph of our own: a video source, Wine's or
// Windows' Sample Grabber set to one subtype, and a Null Renderer. Used by
// the capture tool and the filter's graph tests.
#include "filter/media/media_type_win.h"

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace qz::capture {

struct VideoDevice {
    std::wstring name;
    Microsoft::WRL::ComPtr<IMoniker> moniker;
};

// Video capture devices of the system device enumerator, in its order.
std::vector<VideoDevice> list_video_devices();

// The friendly names of those devices, sorted.
std::vector<std::wstring> listed_video_device_names();

// Receives every sample the grabber sees (on the source's delivery thread).
class FrameCollector;

struct SampleRecord {
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    int64_t arrivalQpc;
    long bytes;
};

class CaptureGraph {
public:
    CaptureGraph();
    ~CaptureGraph();
    CaptureGraph(const CaptureGraph&) = delete;
    CaptureGraph& operator=(const CaptureGraph&) = delete;

    // Adds `source` and connects its first output pin to a grabber that takes
    // only `subtype`, then the grabber to a null renderer. With width > 0 the
    // source's IAMStreamConfig is set first to the offered type of that
    // subtype, size and interval.
    HRESULT build(IBaseFilter* source, const GUID& subtype, int32_t width = 0, int32_t height = 0,
                  int64_t avg_time_per_frame = 0);

    IMediaControl* control() const { return control_.Get(); }
    IGraphBuilder* graph() const { return graph_.Get(); }
    // The media type of the source's connection (valid after build).
    const AM_MEDIA_TYPE& connection_type() const { return connection_.get(); }

    // Samples seen so far; the last frame's bytes.
    std::vector<SampleRecord> samples() const;
    std::vector<uint8_t> last_frame() const;
    void clear_samples();
    // Whether every sample is copied for last_frame (the default); a load
    // measure turns it off to cost no more than a plain application.
    void keep_last_frame(bool keep);
    // Called on the source's delivery thread for every sample (set before
    // Run); the hook may keep a reference to the sample.
    void set_sample_hook(std::function<void(IMediaSample*)> hook);
    // Drops the graph (Stop, then release of every filter).
    void release();

private:
    Microsoft::WRL::ComPtr<IGraphBuilder> graph_;
    Microsoft::WRL::ComPtr<IMediaControl> control_;
    Microsoft::WRL::ComPtr<IBaseFilter> grabber_;
    Microsoft::WRL::ComPtr<IBaseFilter> renderer_;
    Microsoft::WRL::ComPtr<FrameCollector> collector_;
    UniqueMediaType connection_;
};

// First pin of `filter` in direction `dir`.
Microsoft::WRL::ComPtr<IPin> find_pin(IBaseFilter* filter, PIN_DIRECTION dir);

// "RGB32", "ARGB32", "NV12", "YUY2" → subtype; false for others.
bool subtype_from_name(const std::wstring& name, GUID& subtype);

}  // namespace qz::capture
