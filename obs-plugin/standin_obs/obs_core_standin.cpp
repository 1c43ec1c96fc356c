// Stand-in obs.dll, core: memory, logging, locale texts, module paths,
// folders and the harness's start, faults, summary and shutdown. Mirrors the behaviour
// of libobs that the plug-in relies on. Test-only.
#include "obs-plugin/standin_obs/standin_state.h"

#include <util/platform.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

// The folders are given without a trailing separator, because the paths built from them add their
// own backslash.
struct obs_module {
    std::string name;
    std::string dataDir;
    std::string configDir;
};

// text_lookup_getstr hands out pointers into these strings, so the map is filled before the lookup
// is returned and not changed afterwards.
struct text_lookup {
    std::map<std::string, std::string> texts;
};

namespace standin {

// Whole seconds and the remaining ticks are converted separately, because ticks times
// 1,000,000,000 would overflow 64 bits after about 15 minutes at 10 MHz. At that rate 25,000,001
// ticks give 2 s plus 5,000,001 ticks, that is 2,000,000,000 + 500,000,100 ns.
uint64_t now_ns() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return static_cast<uint64_t>(c.QuadPart / frequency * 1'000'000'000 +
                                 c.QuadPart % frequency * 1'000'000'000 / frequency);
}

std::wstring wide(const std::string& utf8) {
    // The length is passed explicitly, so the count has no terminating null; empty text gives 0
    // and so an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// When the file cannot be opened, out keeps its old content; an empty file is a success with empty
// text.
bool read_file(const std::string& path, std::string& out) {
    FILE* f = _wfopen(wide(path).c_str(), L"rb");
    if (!f) return false;
    out.clear();
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return true;
}

namespace {

std::mutex g_log_mutex;
const uint64_t g_start_ns = now_ns();
std::atomic<bool> g_log_throws{false};

// Adds the file's key=value lines to lookup, replacing keys already there; an unreadable file
// changes nothing. Spaces around '=' are kept: Title="Camera" stores Camera under Title, while
// Title = "Camera" stores the key with a trailing space and the value with its quotes.
void load_texts(text_lookup& lookup, const std::string& path) {
    std::string text;
    if (!read_file(path, text)) return;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // An empty line has no '=', so the first test skips it before line[0] is looked at.
        if (eq == std::string::npos || line[0] == '#' || line[0] == ';') continue;
        std::string value = line.substr(eq + 1);
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        lookup.texts[line.substr(0, eq)] = value;
    }
}

}  // namespace

// The exchange comes second, so a line without the tag leaves the fault armed; the first line with
// it disarms the fault and throws once.
bool log_line_throws(const char* text) { return std::strstr(text, "[DShow Fanout]") && g_log_throws.exchange(false); }

}  // namespace standin

using namespace standin;

extern "C" {

// --- memory and logging ----------------------------------------------------

void* bmalloc(size_t size) { return std::malloc(size ? size : 1); }
// realloc with size 0 may free the block and return null; asking for one byte keeps a valid block
// for the caller.
void* brealloc(void* ptr, size_t size) { return std::realloc(ptr, size ? size : 1); }
void bfree(void* ptr) { std::free(ptr); }

void blog(int level, const char* format, ...) {
    // A longer message is cut to 4095 characters and its null.
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Lower levels are more severe, and a level between two names takes the milder one: 250 prints
    // as info.
    const char* name = level <= LOG_ERROR     ? "error"
                       : level <= LOG_WARNING ? "warning"
                       : level <= LOG_INFO    ? "info"
                                              : "debug";
    {
        // The time is read under the lock too, so lines come out whole and in time order. The lock
        // is released before the throw below.
        std::lock_guard lock(g_log_mutex);
        std::printf("[%10.3f] %s: %s\n", static_cast<double>(now_ns() - g_start_ns) / 1e9, name, text);
        std::fflush(stdout);
    }
    // The log fault: the caller's allocation failed while it logged.
    if (log_line_throws(text)) throw std::bad_alloc();
}

// --- module paths and locale -----------------------------------------------

char* obs_module_get_config_path(obs_module_t* module, const char* file) {
    // The caller frees the result with bfree. A null file gives the folder with a trailing
    // backslash.
    if (!module) return nullptr;
    const std::string path = module->configDir + "\\" + (file ? file : "");
    char* out = static_cast<char*>(bmalloc(path.size() + 1));
    std::memcpy(out, path.c_str(), path.size() + 1);
    return out;
}

lookup_t* obs_module_load_locale(obs_module_t* module, const char* default_locale, const char* locale) {
    if (!module || !default_locale) return nullptr;
    const std::string dir = module->dataDir + "\\locale\\";
    std::string probe;
    // The default locale's file is required, and without it there is no lookup at all.
    if (!read_file(dir + default_locale + ".ini", probe)) {
        blog(LOG_WARNING, "Failed to load '%s' text for module: '%s'", default_locale, module->name.c_str());
        return nullptr;
    }
    auto* lookup = new text_lookup();
    load_texts(*lookup, dir + default_locale + ".ini");
    // Loaded second, so its texts win while keys it lacks keep the default locale's text; if the
    // file is missing, the defaults remain.
    if (locale && std::strcmp(locale, default_locale) != 0) load_texts(*lookup, dir + locale + ".ini");
    return lookup;
}

// On a miss out is left untouched, so the caller must check the result before using it.
bool text_lookup_getstr(lookup_t* lookup, const char* lookup_val, const char** out) {
    if (!lookup || !lookup_val) return false;
    auto it = lookup->texts.find(lookup_val);
    if (it == lookup->texts.end()) return false;
    *out = it->second.c_str();
    return true;
}

void text_lookup_destroy(lookup_t* lookup) { delete lookup; }

// --- folders (the settings dialog's save) ---------------------------------

// libobs's os_mkdirs on Windows: every missing folder of a UTF-8 path
// ('\\' or '/' between them); MKDIR_EXISTS when the last one was there,
// MKDIR_ERROR (GetLastError kept) when one cannot be made.
int os_mkdirs(const char* path) {
    if (!path || !*path) return MKDIR_ERROR;
    const std::wstring p = wide(path);
    int result = MKDIR_EXISTS;
    // Each part up to a separator (after the drive's), then the whole path.
    for (size_t end = p.find_first_of(L"\\/", 3);; end = p.find_first_of(L"\\/", end + 1)) {
        // For C:\a\b the search starts at index 3 and stops at 4, so the parts are C:\a and then
        // C:\a\b. At npos substr takes the whole path.
        const std::wstring part = p.substr(0, end);
        if (CreateDirectoryW(part.c_str(), nullptr)) {
            result = MKDIR_SUCCESS;
        } else {
            // Saved before GetFileAttributesW, which can overwrite the last error; SetLastError
            // puts it back for the caller.
            const DWORD error = GetLastError();
            const DWORD attributes = GetFileAttributesW(part.c_str());
            // ERROR_ALREADY_EXISTS is also reported for a plain file of that name, so the
            // attributes must confirm a folder.
            if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES ||
                !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                SetLastError(error);
                return MKDIR_ERROR;
            }
            result = MKDIR_EXISTS;
        }
        if (end == std::wstring::npos) return result;
    }
}

// --- harness ---------------------------------------------------------------

obs_module* qz_standin_module(const char* name, const char* data_dir, const char* config_dir) {
    // Held by unique_ptr so that returned pointers stay valid when the vector grows. There is no
    // lock, so calls must not overlap.
    static std::vector<std::unique_ptr<obs_module>> modules;
    modules.push_back(std::make_unique<obs_module>(obs_module{name, data_dir, config_dir}));
    return modules.back().get();
}

void qz_standin_fault(int32_t fault) {
    // The log fault is a flag kept here, so arming it twice before a matching line still throws
    // only once.
    if (fault == StandinFaultLogThrows)
        g_log_throws = true;
    else
        schedule_fault(fault);
}

void qz_standin_stop_outputs() { stop_all_outputs(); }

void qz_standin_log_summary() {
    // The summary's temporary string lives until blog returns, which keeps its c_str valid while
    // the line is formatted.
    blog(LOG_INFO, "[standin] frames rendered=%llu %s", static_cast<unsigned long long>(video().framesRendered.load()),
         encoding_summary().c_str());
}

}  // extern "C"
