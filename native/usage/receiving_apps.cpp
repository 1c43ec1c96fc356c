/*
 * Turns a camera's live registry entries into one record per process: each entry is looked up by
 * pid among the apps found so far and either raises that app's count or starts a new one.
 */
#include "native/usage/receiving_apps.h"

#include <algorithm>

namespace qz {

std::vector<ReceivingApp> group_receiving_apps(const std::vector<ConsumerRecord>& live) {
    std::vector<ReceivingApp> apps;
    for (const ConsumerRecord& r : live) {
        auto same = std::find_if(apps.begin(), apps.end(), [&](const ReceivingApp& a) { return a.pid == r.pid; });
        if (same != apps.end())
            ++same->connections;
        else
            apps.push_back({r.pid, 1, r.appName});
    }
    // Pids are unique by now, so the unstable sort still gives one fixed order.
    std::sort(apps.begin(), apps.end(), [](const ReceivingApp& a, const ReceivingApp& b) { return a.pid < b.pid; });
    return apps;
}

}  // namespace qz
