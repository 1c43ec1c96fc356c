// Stand-in obs.dll, hotkeys: the front end's hotkey pairs as libobs keeps
// them, and a key press as libobs delivers it: on its hotkey thread, never
// the user-interface thread, pressed and then released. Test-only.
#include "obs-plugin/standin_obs/standin_state.h"

#include <thread>
#include <vector>

namespace standin {
namespace {

// Keeps registered hotkey pairs in a list guarded by one mutex and replays a press by name. Slot k
// of the names, functions and data arrays describes the same hotkey, so the three must be filled
// in the same order. Registration appends an entry and returns its id, which unregistration needs
// to erase it. A press copies the matching slot under the lock, then calls the function with the
// lock released.
struct HotkeyPair {
    obs_hotkey_pair_id id;
    std::string names[2];
    obs_hotkey_active_func funcs[2];
    void* data[2];
};

std::mutex g_hotkeys_mutex;
std::vector<HotkeyPair> g_pairs;
obs_hotkey_pair_id g_next_pair = 0;

}  // namespace
}  // namespace standin

using namespace standin;

extern "C" {

obs_hotkey_pair_id obs_hotkey_pair_register_frontend(const char* name0, const char* description0, const char* name1,
                                                     const char* description1, obs_hotkey_active_func func0,
                                                     obs_hotkey_active_func func1, void* data0, void* data1) {
    if (!name0 || !name1 || !func0 || !func1) return OBS_INVALID_HOTKEY_PAIR_ID;
    std::lock_guard lock(g_hotkeys_mutex);
    // Ids count up from 0 and are not reused after an unregister, so 0 is a valid id.
    const obs_hotkey_pair_id id = g_next_pair++;
    g_pairs.push_back({id, {name0, name1}, {func0, func1}, {data0, data1}});
    blog(LOG_INFO, "[standin] hotkey pair %llu: %s '%s', %s '%s'", static_cast<unsigned long long>(id), name0,
         description0 ? description0 : "", name1, description1 ? description1 : "");
    return id;
}

void obs_hotkey_pair_unregister(obs_hotkey_pair_id id) {
    std::lock_guard lock(g_hotkeys_mutex);
    std::erase_if(g_pairs, [&](const HotkeyPair& p) { return p.id == id; });
}

// --- harness ---------------------------------------------------------------

bool qz_standin_hotkey(const char* name) {
    obs_hotkey_active_func func = nullptr;
    void* data = nullptr;
    obs_hotkey_pair_id id = OBS_INVALID_HOTKEY_PAIR_ID;
    {
        std::lock_guard lock(g_hotkeys_mutex);
        // The search runs on after a match, so with a duplicate name the last one registered wins.
        for (const HotkeyPair& p : g_pairs)
            for (int k = 0; k < 2; ++k)
                if (name && p.names[k] == name) {
                    func = p.funcs[k];
                    data = p.data[k];
                    id = p.id;
                }
    }
    if (!func) {
        blog(LOG_ERROR, "[standin] no hotkey '%s'", name ? name : "");
        return false;
    }
    bool acted = false;
    // Capturing locals by reference holds up because the join below comes before they go out of
    // scope.
    std::thread hotkey_thread([&] {
        acted = func(data, id, nullptr, true);
        // The release's result is dropped; acted reports the press alone.
        func(data, id, nullptr, false);
    });
    hotkey_thread.join();
    blog(LOG_INFO, "[standin] hotkey %s pressed and released on the hotkey thread (acted=%d)", name, acted ? 1 : 0);
    return true;
}

}  // extern "C"
