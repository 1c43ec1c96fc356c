#pragma once
// State shared by the stand-in obs.dll's parts (test-only).
#include "obs-plugin/obs_api/obs_api.h"
#include "obs-plugin/standin_obs/standin_harness.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace standin {

struct Video {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    std::recursive_mutex graphics;  // obs_enter_graphics / obs_leave_graphics
    std::atomic<uint64_t> frameTimeNs{0};
    std::atomic<uint64_t> framesRendered{0};

    StandinVideo spec() const {
        std::lock_guard lock(specMutex_);
        return spec_;
    }
    void set_spec(const StandinVideo& s) {
        std::lock_guard lock(specMutex_);
        spec_ = s;
    }

private:
    mutable std::mutex specMutex_;
    StandinVideo spec_{};
};

Video& video();

uint64_t now_ns();
std::wstring wide(const std::string& utf8);
bool read_file(const std::string& path, std::string& out);

// Whether texture encoders get shared NV12 textures (libobs's
// using_nv12_tex): the output format is NV12.
bool nv12_textures(const StandinVideo& v);

// Called by the graphics thread once per frame, inside the graphics
// context, after the main-rendered callbacks: hands the frame to running
// encoders.
void feed_encoders(uint64_t frame_number, uint64_t frame_time_ns);
// Encoding: registered types, faults, outputs, counters.
const obs_encoder_info* find_encoder_type(const char* id);
const obs_output_info* find_output_type(const char* id);
void schedule_fault(int32_t fault);
bool any_output_active();
void stop_all_outputs();
void release_encoding();
std::string encoding_summary();
// The log fault: whether the line now logged must throw (once).
bool log_line_throws(const char* text);

}  // namespace standin
