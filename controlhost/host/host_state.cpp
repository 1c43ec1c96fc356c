#include "controlhost/host/host_state.h"

namespace qz::control {

HostState make_host_state(const SettingsLocation& location, HostServices& services) {
    HostState state;
    state.location = location;
    LoadedSettings loaded = load_settings(services.files, location.file);
    state.configs = std::move(loaded.configs);
    state.keptRecords = std::move(loaded.kept);
    state.configError = std::move(loaded.error);
    state.configLoadFailed = loaded.loadFailed;
    state.nextSettingsPoll = services.clock.monotonic_ns();
    return state;
}

void stop_all_workers(HostState& state) {
    for (auto& s : state.slots)
        if (s.worker) s.worker->request_stop();
}

}  // namespace qz::control
