// Stand-in obs.dll, scenes: a fixed scene collection, the sources in it,
// private scenes, views and their video mixes, the main texture, and the
// enumeration of sources and scenes. The collection, made at start-up at
// the canvas size:
//   scene "A"  colour bars over the canvas (top three quarters: white,
//              yellow, cyan, green, magenta, red, blue, black; bottom
//              quarter: white left half, black right half); the program
//              and preview scene at first
//   scene "B"  green, stretched over the canvas
//   "Face"     a 640x480 (4:3) orange picture source, in no scene
// Sources are drawn with the default effect; a scene item is placed by
// its bounds (none, stretch, scale-inner with its bounds alignment). The
// main texture (canvas size, RGBA) shows the program scene, stamped, when
// asked, with its frame number (the test pattern's RGB stamp: 32 blocks of
// 2 x 2 pixels along the top left, white for a set bit); a view mix
// renders its view at its output size. A Rec. 2100 canvas makes the main
// texture RGBA16F, as OBS renders HDR. Test-only.
#include "obs-plugin/standin_obs/standin_scenes.h"

#include "obs-plugin/standin_obs/standin_graphics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct obs_scene;

struct obs_source {
    std::string name;
    std::string uuid;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // BGRA words, rows packed
    std::unique_ptr<gs_texture> texture;
    obs_scene* scene = nullptr;  // set for a scene's own source
    std::atomic<bool> removed{false};
    std::atomic<long> refs{1};
    bool isPrivate = false;  // ends with its last reference
};

struct obs_scene_item {
    obs_source* source = nullptr;  // a reference
    uint32_t alignment = OBS_ALIGN_TOP | OBS_ALIGN_LEFT;
    obs_bounds_type boundsType = OBS_BOUNDS_NONE;
    uint32_t boundsAlignment = OBS_ALIGN_CENTER;
    vec2 bounds{};
};

struct obs_scene {
    obs_source* source = nullptr;  // owns the scene
    std::vector<std::unique_ptr<obs_scene_item>> items;
};

struct obs_view {
    obs_source* channel0 = nullptr;  // a reference
    std::unique_ptr<standin::ViewMix> mix;
};

namespace standin {
namespace {

std::mutex g_mutex;  // the collection, views' channels
std::vector<obs_source*> g_sources;
obs_source* g_program = nullptr;
obs_source* g_preview = nullptr;
std::unique_ptr<gs_texture> g_main;
std::atomic<bool> g_stamp{false};

obs_source* add_source(const std::string& name, uint32_t width, uint32_t height, std::vector<uint32_t> pixels) {
    auto* s = new obs_source();
    s->name = name;
    char uuid[40];
    std::snprintf(uuid, sizeof(uuid), "00000000-0000-4000-8000-%012zu", g_sources.size() + 1);
    s->uuid = uuid;
    s->width = width;
    s->height = height;
    s->pixels = std::move(pixels);
    g_sources.push_back(s);
    return s;
}

obs_source* add_scene(const std::string& name, obs_source* content, obs_bounds_type bounds, uint32_t cx, uint32_t cy) {
    obs_source* s = add_source(name, cx, cy, {});
    s->scene = new obs_scene();
    s->scene->source = s;
    obs_sceneitem_t* item = obs_scene_add(s->scene, content);
    item->boundsType = bounds;
    item->bounds = {{{static_cast<float>(cx), static_cast<float>(cy)}}};
    return s;
}

std::vector<uint32_t> colour_bars(uint32_t w, uint32_t h) {
    constexpr uint32_t kBars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                   0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
    std::vector<uint32_t> p(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p[size_t{y} * w + x] = y < h * 3 / 4 ? kBars[x * 8 / w] : (x < w / 2 ? 0xFFFFFFFF : 0xFF000000);
    return p;
}

void render_source(obs_source* s);

// The item's own placement: scale then offset inside its bounds.
void render_item(const obs_scene_item& item) {
    obs_source* s = item.source;
    const float sw = static_cast<float>(s->width), sh = static_cast<float>(s->height);
    if (sw <= 0 || sh <= 0) return;
    float sx = 1, sy = 1, ox = 0, oy = 0;
    if (item.boundsType == OBS_BOUNDS_STRETCH) {
        sx = item.bounds.x / sw;
        sy = item.bounds.y / sh;
    } else if (item.boundsType == OBS_BOUNDS_SCALE_INNER) {
        sx = sy = std::min(item.bounds.x / sw, item.bounds.y / sh);
        const float free_x = item.bounds.x - sw * sx, free_y = item.bounds.y - sh * sy;
        const uint32_t a = item.boundsAlignment;
        ox = (a & OBS_ALIGN_LEFT) ? 0 : (a & OBS_ALIGN_RIGHT) ? free_x : free_x / 2;
        oy = (a & OBS_ALIGN_TOP) ? 0 : (a & OBS_ALIGN_BOTTOM) ? free_y : free_y / 2;
    }
    gs_matrix_push();
    gs_matrix_translate3f(ox, oy, 0);
    gs_matrix_scale3f(sx, sy, 1);
    render_source(s);
    gs_matrix_pop();
}

void render_source(obs_source* s) {
    if (!s) return;
    if (s->scene) {
        for (const auto& item : s->scene->items) render_item(*item);
        return;
    }
    if (!s->texture) s->texture = make_texture(GS_RGBA, s->width, s->height, false, nullptr);
    if (s->texture && !s->pixels.empty()) {
        // BGRA words into the RGBA texture.
        std::vector<uint32_t> rgba(s->pixels.size());
        for (size_t i = 0; i < rgba.size(); ++i) {
            const uint32_t p = s->pixels[i];
            rgba[i] = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
        }
        video().context->UpdateSubresource(s->texture->texture.Get(), 0, nullptr, rgba.data(), s->width * 4, 0);
        s->pixels.clear();
    }
    draw_texture(s->texture.get(), s->width, s->height);
}

obs_source* find(const char* name) {
    for (obs_source* s : g_sources)
        if (name && s->name == name && !s->removed) return s;
    return nullptr;
}

// Renders `source` over a canvas of cx x cy into `target` at its size.
void render_canvas(gs_texture* target, obs_source* source, uint32_t cx, uint32_t cy) {
    gs_texture* previous = current_target();
    if (!begin_target(target, target->width, target->height)) return;
    const vec4 black{};
    gs_clear(GS_CLEAR_COLOR, &black, 0, 0);
    gs_ortho(0, static_cast<float>(cx), 0, static_cast<float>(cy), -100, 100);
    gs_blend_state_push();
    gs_enable_blending(true);
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    render_source(source);
    gs_blend_state_pop();
    end_target(previous);
}

}  // namespace

void make_collection(uint32_t cx, uint32_t cy) {
    std::lock_guard lock(g_mutex);
    if (!g_sources.empty()) return;
    obs_source* bars = add_source("Colour bars", cx, cy, colour_bars(cx, cy));
    obs_source* green = add_source("Green", 16, 16, std::vector<uint32_t>(256, 0xFF00FF00));
    add_source("Face", 640, 480, std::vector<uint32_t>(640 * 480, 0xFFFF8000));
    g_program = add_scene("A", bars, OBS_BOUNDS_NONE, cx, cy);
    add_scene("B", green, OBS_BOUNDS_STRETCH, cx, cy);
    g_preview = g_program;
}

// The frame number over the top left 64 x 2 pixels of an RGBA8 texture.
void stamp_frame_number(gs_texture* t, uint32_t n) {
    constexpr uint32_t kBits = 32;
    if (t->format != GS_RGBA || t->width < 2 * kBits || t->height < 2) return;
    uint32_t rows[2][2 * kBits];
    for (uint32_t x = 0; x < 2 * kBits; ++x) rows[0][x] = rows[1][x] = (n >> (x / 2) & 1u) ? 0xFFFFFFFFu : 0xFF000000u;
    const D3D11_BOX box{0, 0, 0, 2 * kBits, 2, 1};
    video().context->UpdateSubresource(t->texture.Get(), 0, &box, rows, sizeof rows[0], 0);
}

void render_main_texture(uint64_t frame_number) {
    const StandinVideo spec = video().spec();
    // OBS renders HDR (Rec. 2100) canvases in half floats.
    const bool hdr = spec.colorspace == VIDEO_CS_2100_PQ || spec.colorspace == VIDEO_CS_2100_HLG;
    const gs_color_format format = hdr ? GS_RGBA16F : GS_RGBA;
    if (!g_main || g_main->width != spec.baseWidth || g_main->height != spec.baseHeight || g_main->format != format)
        g_main = make_texture(format, spec.baseWidth, spec.baseHeight, true, nullptr);
    obs_source* program = nullptr;
    {
        std::lock_guard lock(g_mutex);
        program = g_program;
    }
    if (!g_main) return;
    render_canvas(g_main.get(), program, spec.baseWidth, spec.baseHeight);
    if (g_stamp) stamp_frame_number(g_main.get(), static_cast<uint32_t>(frame_number + 1));
}

void stamp_program(bool on) { g_stamp = on; }

gs_texture* main_texture() { return g_main.get(); }

bool is_view_mix(video_t* mix) { return mix && reinterpret_cast<void*>(mix) != static_cast<void*>(&standin::video()); }

bool render_view_mix(video_t* mix_video, std::vector<uint8_t>& bgra, uint32_t& width, uint32_t& height) {
    auto* mix = reinterpret_cast<ViewMix*>(mix_video);
    const StandinVideo spec = mix->spec;
    width = spec.outputWidth;
    height = spec.outputHeight;
    if (!mix->target || mix->target->width != width || mix->target->height != height) {
        mix->target = make_texture(GS_BGRA, width, height, true, nullptr);
        const CD3D11_TEXTURE2D_DESC sd(DXGI_FORMAT_B8G8R8A8_UNORM, width, height, 1, 1, 0, D3D11_USAGE_STAGING,
                                       D3D11_CPU_ACCESS_READ);
        mix->staging.Reset();
        video().device->CreateTexture2D(&sd, nullptr, &mix->staging);
    }
    if (!mix->target || !mix->staging) return false;
    obs_source* source = nullptr;
    {
        std::lock_guard lock(g_mutex);
        source = mix->view->channel0;
    }
    render_canvas(mix->target.get(), source, spec.baseWidth, spec.baseHeight);
    ID3D11DeviceContext* ctx = video().context.Get();
    ctx->CopyResource(mix->staging.Get(), mix->target->texture.Get());
    D3D11_MAPPED_SUBRESOURCE m{};
    if (FAILED(ctx->Map(mix->staging.Get(), 0, D3D11_MAP_READ, 0, &m))) return false;
    bgra.resize(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(bgra.data() + size_t{y} * width * 4, static_cast<const uint8_t*>(m.pData) + size_t{y} * m.RowPitch,
                    size_t{width} * 4);
    ctx->Unmap(mix->staging.Get(), 0);
    return true;
}

void release_scenes() {
    std::lock_guard lock(g_mutex);
    g_main.reset();
    for (obs_source* s : g_sources) s->texture.reset();
}

}  // namespace standin

using namespace standin;

extern "C" {

// --- sources ---------------------------------------------------------------

obs_source_t* obs_get_source_by_name(const char* name) {
    std::lock_guard lock(g_mutex);
    obs_source* s = find(name);
    return s ? obs_source_get_ref(s) : nullptr;
}

obs_source_t* obs_get_source_by_uuid(const char* uuid) {
    std::lock_guard lock(g_mutex);
    for (obs_source* s : g_sources)
        if (uuid && s->uuid == uuid && !s->removed) return obs_source_get_ref(s);
    return nullptr;
}

obs_source_t* obs_source_get_ref(obs_source_t* source) {
    if (!source) return nullptr;
    ++source->refs;
    return source;
}

// The collection keeps its sources for the process's life; a private
// scene ends with its last reference.
void obs_source_release(obs_source_t* source) {
    if (!source || --source->refs > 0 || !source->isPrivate) return;
    for (auto& item : source->scene->items) obs_source_release(item->source);
    delete source->scene;
    delete source;
}

bool obs_source_removed(const obs_source_t* source) { return source && source->removed; }
uint32_t obs_source_get_output_flags(const obs_source_t* source) { return source ? OBS_SOURCE_VIDEO : 0; }
const char* obs_source_get_name(const obs_source_t* source) { return source ? source->name.c_str() : nullptr; }
const char* obs_source_get_uuid(const obs_source_t* source) { return source ? source->uuid.c_str() : nullptr; }
obs_scene_t* obs_scene_from_source(const obs_source_t* source) { return source ? source->scene : nullptr; }

// --- scenes ----------------------------------------------------------------

obs_scene_t* obs_scene_create_private(const char* name) {
    auto* s = new obs_source();
    s->name = name ? name : "";
    s->isPrivate = true;
    s->scene = new obs_scene();
    s->scene->source = s;
    return s->scene;
}

obs_sceneitem_t* obs_scene_add(obs_scene_t* scene, obs_source_t* source) {
    if (!scene || !source) return nullptr;
    auto item = std::make_unique<obs_scene_item>();
    item->source = obs_source_get_ref(source);
    scene->items.push_back(std::move(item));
    return scene->items.back().get();
}

obs_source_t* obs_scene_get_source(const obs_scene_t* scene) { return scene ? scene->source : nullptr; }

void obs_scene_release(obs_scene_t* scene) {
    if (scene) obs_source_release(scene->source);
}

void obs_sceneitem_set_alignment(obs_sceneitem_t* item, uint32_t alignment) {
    if (item) item->alignment = alignment;
}
void obs_sceneitem_set_bounds_type(obs_sceneitem_t* item, enum obs_bounds_type type) {
    if (item) item->boundsType = type;
}
void obs_sceneitem_set_bounds_alignment(obs_sceneitem_t* item, uint32_t alignment) {
    if (item) item->boundsAlignment = alignment;
}
void obs_sceneitem_set_bounds(obs_sceneitem_t* item, const struct vec2* bounds) {
    if (item && bounds) item->bounds = *bounds;
}

// --- views -----------------------------------------------------------------

obs_view_t* obs_view_create(void) { return new obs_view(); }

void obs_view_destroy(obs_view_t* view) {
    if (!view) return;
    obs_view_set_source(view, 0, nullptr);
    delete view;
}

void obs_view_set_source(obs_view_t* view, uint32_t channel, obs_source_t* source) {
    if (!view || channel != 0) return;
    obs_source* old = nullptr;
    {
        std::lock_guard lock(g_mutex);
        old = std::exchange(view->channel0, obs_source_get_ref(source));
    }
    obs_source_release(old);
}

obs_source_t* obs_view_get_source(obs_view_t* view, uint32_t channel) {
    std::lock_guard lock(g_mutex);
    return view && channel == 0 ? obs_source_get_ref(view->channel0) : nullptr;
}

void obs_view_render(obs_view_t* view) {
    obs_source* source = nullptr;
    {
        std::lock_guard lock(g_mutex);
        source = view ? view->channel0 : nullptr;
    }
    render_source(source);
}

video_t* obs_view_add2(obs_view_t* view, struct obs_video_info* ovi) {
    if (!view || !ovi) return nullptr;
    if (!view->mix) view->mix = std::make_unique<ViewMix>();
    view->mix->view = view;
    view->mix->spec = {ovi->base_width, ovi->base_height,   ovi->output_width, ovi->output_height, ovi->fps_num,
                       ovi->fps_den,    ovi->output_format, ovi->colorspace,   ovi->range};
    blog(LOG_INFO, "[standin] view mix %ux%u, %s", ovi->output_width, ovi->output_height,
         get_video_format_name(ovi->output_format));
    return reinterpret_cast<video_t*>(view->mix.get());
}

void obs_view_remove(obs_view_t* view) {
    if (!view || !view->mix) return;
    std::lock_guard graphics(video().graphics);
    view->mix.reset();
    blog(LOG_INFO, "[standin] view mix removed");
}

// --- main texture ----------------------------------------------------------

gs_texture_t* obs_get_main_texture(void) { return main_texture(); }

// --- enumeration (the settings dialog) -------------------------------------

// As libobs: inputs only (scenes have obs_enum_scenes), those the user
// removed while something still holds them included; each handed over
// with a reference that ends when the callback returns.
void obs_enum_sources(bool (*enum_proc)(void*, obs_source_t*), void* param) {
    std::vector<obs_source*> inputs;
    {
        std::lock_guard lock(g_mutex);
        for (obs_source* s : g_sources)
            if (!s->scene) inputs.push_back(obs_source_get_ref(s));
    }
    bool more = enum_proc != nullptr;
    for (obs_source* s : inputs) {
        if (more) more = enum_proc(param, s);
        obs_source_release(s);
    }
}

// --- harness ---------------------------------------------------------------

void qz_standin_scene_list(struct obs_frontend_source_list* list) {
    if (!list) return;
    std::lock_guard lock(g_mutex);
    for (obs_source* s : g_sources)
        if (s->scene && !s->removed) da_push_back(list->sources, &s);
    for (size_t i = 0; i < list->sources.num; ++i) obs_source_get_ref(list->sources.array[i]);
}

obs_source* qz_standin_scene(bool preview) {
    std::lock_guard lock(g_mutex);
    return obs_source_get_ref(preview ? g_preview : g_program);
}

bool qz_standin_set_scene(const char* name, bool preview) {
    std::lock_guard lock(g_mutex);
    obs_source* s = find(name);
    if (!s || !s->scene) return false;
    (preview ? g_preview : g_program) = s;
    return true;
}

bool qz_standin_remove_source(const char* name) {
    std::lock_guard lock(g_mutex);
    obs_source* s = find(name);
    if (!s) return false;
    s->removed = true;
    return true;
}

void qz_standin_stamp_program(bool on) { stamp_program(on); }

}  // extern "C"
