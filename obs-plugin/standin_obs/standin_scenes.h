#pragma once
// The stand-in's scene collection and views, shared by its parts
// (test-only).
#include "obs-plugin/standin_obs/standin_state.h"

#include <memory>
#include <vector>

struct gs_texture;

namespace standin {

// A view's own video mix (obs_view_add2): its settings and what it renders
// into.
struct ViewMix {
    obs_view_t* view = nullptr;
    StandinVideo spec{};
    std::unique_ptr<gs_texture> target;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
};

// The fixed collection, at the canvas size (once, at start-up).
void make_collection(uint32_t cx, uint32_t cy);
// Graphics thread, each frame: the program scene into the main texture,
// with the frame number stamped when stamp_program(true) asked for it.
void render_main_texture(uint64_t frame_number);
void stamp_program(bool on);
gs_texture* main_texture();
// Whether an encoder's video is a view's mix rather than OBS's main video.
bool is_view_mix(video_t* video);
// Graphics context: the view of a mix rendered at its output size, read
// back as BGRA rows.
bool render_view_mix(video_t* mix, std::vector<uint8_t>& bgra, uint32_t& width, uint32_t& height);
void release_scenes();

}  // namespace standin
