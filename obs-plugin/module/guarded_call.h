#pragma once
// guarded: runs an entry from OBS (a callback, a menu command, a task) so
// that no exception crosses back into OBS: what it throws is logged.
#include "obs-plugin/obs_api/obs_log.h"

#include <exception>

template <class F>
void guarded(const char* where, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        LOG_MODULE(LOG_ERROR, "%s failed: %s", where, e.what());
    } catch (...) {
        LOG_MODULE(LOG_ERROR, "%s failed", where);
    }
}
