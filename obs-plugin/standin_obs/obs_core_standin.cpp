// Stand-in obs.dll, core: memory, logging, settings data, locale texts,
// module paths, type registration, the graphics context, video
// information and the graphics thread with its main-rendered callbacks.
// Mirrors the behaviour of libobs that the plug-in relies on. Test-only.
#include "obs-plugin/standin_obs/standin_state.h"

#include <nlohmann/json.hpp>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

// Supplies the libobs services around encoding: reference-counted settings read from JSON, locale
// texts, log lines, a clock and the graphics thread. qz_standin_startup has to succeed first,
// since it stores the frame size and rate and creates the D3D11 device. qz_standin_video_start
// then runs graphics_thread_main, which for each frame takes the graphics lock, runs the rendered
// callbacks and feeds the encoders. Shutdown goes the other way: the thread is joined before the
// registered types and the device are dropped.
struct obs_module {
    std::string name;
    std::string dataDir;
    std::string configDir;
};

struct obs_data {
    nlohmann::json object = nlohmann::json::object();
    // Starts at one for the creator; the obs_data_release that brings it to zero deletes the
    // object.
    std::atomic<long> refs{1};
};

struct text_lookup {
    std::map<std::string, std::string> texts;
};

namespace standin {

Video& video() {
    static Video v;
    return v;
}

uint64_t now_ns() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    // Whole seconds and the remainder are scaled apart, because ticks times 1,000,000,000 would
    // overflow 64 bits: at 10 MHz that happens after about 922 seconds. At that rate 25,000,000
    // ticks give 2 s plus 5,000,000 left over, so 2,000,000,000 + 500,000,000 ns.
    return static_cast<uint64_t>(c.QuadPart / frequency * 1'000'000'000 +
                                 c.QuadPart % frequency * 1'000'000'000 / frequency);
}

std::wstring wide(const std::string& utf8) {
    // The first call only measures. The length is passed explicitly, so no terminator is counted,
    // and an empty input gives 0 and an empty result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

namespace {

std::mutex g_log_mutex;
const uint64_t g_start_ns = now_ns();

std::mutex g_callbacks_mutex;  // held while the callbacks run, as libobs does
std::vector<std::pair<void (*)(void*), void*>> g_rendered_callbacks;

std::thread g_graphics_thread;
std::atomic<bool> g_graphics_stop{false};

bool read_file(const std::string& path, std::string& out) {
    // Opened by its UTF-16 name, so paths with non-ASCII characters work whatever the code page.
    // If this fails, out keeps its old content.
    FILE* f = _wfopen(wide(path).c_str(), L"rb");
    if (!f) return false;
    out.clear();
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return true;
}

obs_data* parse_data(const std::string& path) {
    std::string text;
    if (!read_file(path, text)) return nullptr;
    // The last argument turns exceptions off, so malformed text yields a discarded value. A valid
    // array or bare number is refused as well, because the getters look values up by name.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        blog(LOG_ERROR, "obs-data.c: [obs_data_create_from_json] Failed reading json string (%s)", path.c_str());
        return nullptr;
    }
    auto* d = new obs_data();
    d->object = std::move(j);
    return d;
}

void load_texts(text_lookup& lookup, const std::string& path) {
    std::string text;
    if (!read_file(path, text)) return;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The file is read in binary mode, so lines with Windows endings still carry their
        // carriage return, which would otherwise end up in the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // The search for '=' is tested first, so line[0] is read only when the line has at least
        // one character.
        if (eq == std::string::npos || line[0] == '#' || line[0] == ';') continue;
        std::string value = line.substr(eq + 1);
        // Takes off one surrounding pair of quotes and leaves escapes as they are. The length test
        // keeps a single quote character from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Assignment overwrites, which lets a second file replace texts from the first and lets
        // the last duplicate in a file win.
        lookup.texts[line.substr(0, eq)] = value;
    }
}

void graphics_thread_main() {
    Video& v = video();
    const uint64_t start = now_ns();
    for (uint64_t n = 0; !g_graphics_stop; ++n) {
        // Counted from the start and not from the previous frame, so rounding never adds up. At
        // 60000/1001, frame 60 is due 60 * 1,000,000,000 * 1001 / 60000 = 1,001,000,000 ns after
        // the start.
        const uint64_t due = start + n * 1'000'000'000ull * v.spec.fpsDenominator / v.spec.fpsNumerator;
        // Sleeps in whole milliseconds, one short of the target, then yields with Sleep(0) for the
        // last two: with 5.4 ms left it sleeps 4. A late frame skips the wait and is still
        // rendered, so the loop catches up without leaving out numbers.
        for (uint64_t now = now_ns(); now < due && !g_graphics_stop; now = now_ns())
            Sleep(static_cast<DWORD>((due - now) / 1'000'000 > 1 ? (due - now) / 1'000'000 - 1 : 0));
        if (g_graphics_stop) break;
        // Lock order is graphics first, then the callbacks mutex; the graphics lock stays held
        // through feed_encoders, which uses the shared device context.
        std::lock_guard graphics(v.graphics);
        // Stores the planned time and not the measured one, so frame times stay evenly spaced even
        // when the thread wakes late.
        v.frameTimeNs = due;
        {
            std::lock_guard lock(g_callbacks_mutex);
            for (auto& [callback, param] : g_rendered_callbacks) callback(param);
        }
        feed_encoders(n, due);
        v.framesRendered += 1;
    }
}

}  // namespace
}  // namespace standin

using namespace standin;

extern "C" {

// --- memory and logging ----------------------------------------------------

void* bmalloc(size_t size) { return std::malloc(size ? size : 1); }
void bfree(void* ptr) { std::free(ptr); }

void blog(int level, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 4095 characters plus the terminator.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Levels rise as severity falls, so a value between two named levels takes the name of the
    // less severe one.
    const char* name = level <= LOG_ERROR     ? "error"
                       : level <= LOG_WARNING ? "warning"
                       : level <= LOG_INFO    ? "info"
                                              : "debug";
    std::lock_guard lock(g_log_mutex);
    std::printf("[%10.3f] %s: %s\n", static_cast<double>(now_ns() - g_start_ns) / 1e9, name, text);
    // Flushed line by line, so the last message survives when the process is terminated right
    // after it, as encode_cpu does.
    std::fflush(stdout);
}

// --- settings data ---------------------------------------------------------

obs_data_t* obs_data_create() { return new obs_data(); }

void obs_data_addref(obs_data_t* data) {
    if (data) ++data->refs;
}

void obs_data_release(obs_data_t* data) {
    if (data && --data->refs == 0) delete data;
}

obs_data_t* obs_data_create_from_json_file_safe(const char* json_file, const char* backup_ext) {
    if (!json_file) return nullptr;
    obs_data* d = parse_data(json_file);
    // The backup is tried when the main file is missing and also when it does not parse. A
    // backup_ext of "bak" or ".bak" gives the same name, such as settings.json.bak.
    if (!d && backup_ext && *backup_ext) {
        std::string backup = std::string(json_file) + (backup_ext[0] == '.' ? "" : ".") + backup_ext;
        d = parse_data(backup);
        if (d)
            blog(LOG_WARNING, "obs-data.c: [obs_data_create_from_json_file_safe] using backup file '%s'",
                 backup.c_str());
    }
    return d;
}

const char* obs_data_get_string(obs_data_t* data, const char* name) {
    if (!data || !name) return "";
    auto it = data->object.find(name);
    if (it == data->object.end() || !it->is_string()) return "";
    // Points into the settings object, so it holds only while that object lives and the value is
    // unchanged; the caller does not free it.
    return it->get_ref<const std::string&>().c_str();
}

long long obs_data_get_int(obs_data_t* data, const char* name) {
    if (!data || !name) return 0;
    auto it = data->object.find(name);
    if (it == data->object.end() || !it->is_number()) return 0;
    // Fractions are cut toward zero, so 2.9 gives 2.
    return it->is_number_float() ? static_cast<long long>(it->get<double>()) : it->get<long long>();
}

bool obs_data_get_bool(obs_data_t* data, const char* name) {
    if (!data || !name) return false;
    auto it = data->object.find(name);
    // Only a JSON true counts; the number 1 or the text "true" gives false.
    return it != data->object.end() && it->is_boolean() && it->get<bool>();
}

bool obs_data_has_user_value(obs_data_t* data, const char* name) { return data && name && data->object.contains(name); }

// --- module paths and locale -----------------------------------------------

char* obs_module_get_config_path(obs_module_t* module, const char* file) {
    if (!module) return nullptr;
    const std::string path = module->configDir + "\\" + (file ? file : "");
    // Allocated with bmalloc because ownership passes to the caller, who frees it with bfree.
    char* out = static_cast<char*>(bmalloc(path.size() + 1));
    std::memcpy(out, path.c_str(), path.size() + 1);
    return out;
}

lookup_t* obs_module_load_locale(obs_module_t* module, const char* default_locale, const char* locale) {
    if (!module || !default_locale) return nullptr;
    const std::string dir = module->dataDir + "\\locale\\";
    std::string probe;
    // The default file must exist, and this read only checks that; its text is not used.
    if (!read_file(dir + default_locale + ".ini", probe)) {
        blog(LOG_WARNING, "Failed to load '%s' text for module: '%s'", default_locale, module->name.c_str());
        return nullptr;
    }
    auto* lookup = new text_lookup();
    load_texts(*lookup, dir + default_locale + ".ini");
    // Loaded on top of the default texts, so a key missing from the chosen locale, or a missing
    // file, falls back to the default wording.
    if (locale && std::strcmp(locale, default_locale) != 0) load_texts(*lookup, dir + locale + ".ini");
    return lookup;
}

bool text_lookup_getstr(lookup_t* lookup, const char* lookup_val, const char** out) {
    if (!lookup || !lookup_val) return false;
    // A miss leaves *out untouched. A hit points into the lookup and stays valid until
    // text_lookup_destroy.
    auto it = lookup->texts.find(lookup_val);
    if (it == lookup->texts.end()) return false;
    *out = it->second.c_str();
    return true;
}

void text_lookup_destroy(lookup_t* lookup) { delete lookup; }

// --- graphics and video ----------------------------------------------------

void obs_enter_graphics(void) { video().graphics.lock(); }
void obs_leave_graphics(void) { video().graphics.unlock(); }

void obs_add_main_rendered_callback(void (*rendered)(void*), void* param) {
    std::lock_guard lock(g_callbacks_mutex);
    g_rendered_callbacks.emplace_back(rendered, param);
}

void obs_remove_main_rendered_callback(void (*rendered)(void*), void* param) {
    // Waits for a running round of callbacks to end, so once this returns the graphics thread no
    // longer uses param. A callback must not call it, as its thread already holds this mutex.
    std::lock_guard lock(g_callbacks_mutex);
    std::erase(g_rendered_callbacks, std::pair{rendered, param});
}

bool obs_get_video_info(struct obs_video_info* ovi) {
    const StandinVideo& s = video().spec;
    if (!ovi || !video().device) return false;
    *ovi = {};
    ovi->graphics_module = "libobs-d3d11";
    ovi->fps_num = s.fpsNumerator;
    ovi->fps_den = s.fpsDenominator;
    ovi->base_width = ovi->output_width = s.width;
    ovi->base_height = ovi->output_height = s.height;
    ovi->output_format = VIDEO_FORMAT_NV12;
    ovi->gpu_conversion = true;
    ovi->colorspace = VIDEO_CS_709;
    ovi->range = VIDEO_RANGE_PARTIAL;
    ovi->scale_type = OBS_SCALE_BICUBIC;
    return true;
}

// An opaque token made from the address of the shared state; null until startup has created the
// device.
video_t* obs_get_video(void) { return video().device ? reinterpret_cast<video_t*>(&video()) : nullptr; }
uint64_t obs_get_video_frame_time(void) { return video().frameTimeNs; }
bool obs_nv12_tex_active(void) { return video().spec.nv12Textures; }

// --- harness ---------------------------------------------------------------

bool qz_standin_startup(const StandinVideo* spec) {
    Video& v = video();
    // Zeros are refused because the graphics thread divides by fpsNumerator and the textures take
    // their size from here.
    if (!spec || !spec->width || !spec->height || !spec->fpsNumerator || !spec->fpsDenominator) return false;
    v.spec = *spec;
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                         nullptr, 0, D3D11_SDK_VERSION, &v.device, nullptr, &v.context);
    if (FAILED(hr)) {
        blog(LOG_ERROR, "[standin] D3D11CreateDevice failed: 0x%08lX", static_cast<unsigned long>(hr));
        return false;
    }
    blog(LOG_INFO, "[standin] video %ux%u @ %u/%u, NV12 textures %s", spec->width, spec->height, spec->fpsNumerator,
         spec->fpsDenominator, spec->nv12Textures ? "on" : "off");
    return true;
}

obs_module* qz_standin_module(const char* name, const char* data_dir, const char* config_dir) {
    // Each module has its own allocation, so the pointers given out stay valid when the vector
    // grows.
    static std::vector<std::unique_ptr<obs_module>> modules;
    modules.push_back(std::make_unique<obs_module>(obs_module{name, data_dir, config_dir}));
    return modules.back().get();
}

void qz_standin_video_start() {
    if (g_graphics_thread.joinable()) return;
    // Cleared before the thread starts; left over from an earlier stop, it would end the new
    // thread at once.
    g_graphics_stop = false;
    g_graphics_thread = std::thread(graphics_thread_main);
}

void qz_standin_video_stop() {
    // A frame already under way is finished before the join returns. Must not be called from the
    // graphics thread, which cannot join itself.
    g_graphics_stop = true;
    if (g_graphics_thread.joinable()) g_graphics_thread.join();
}

void qz_standin_fault(int32_t fault) { schedule_fault(fault); }
void qz_standin_stop_outputs() { stop_all_outputs(); }

void qz_standin_shutdown() {
    qz_standin_video_stop();
    release_encoding();
    Video& v = video();
    v.context.Reset();
    v.device.Reset();
}

void qz_standin_log_summary() {
    blog(LOG_INFO, "[standin] frames rendered=%llu %s", static_cast<unsigned long long>(video().framesRendered.load()),
         encoding_summary().c_str());
}

}  // extern "C"
