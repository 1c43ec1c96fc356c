// qz_usage, qz_apps: whether a camera is in use and which applications
// receive from it.
#include "native/api/export_barrier.h"
#include "native/api/fixed_text.h"
#include "native/include/qzvcam_native.h"
#include "native/usage/usage_queries.h"

#include <algorithm>

using qz::api::guarded;

// Reports a camera's use and its receiving applications into memory owned by the caller. Both
// functions turn away a bad instance or a missing output before any query, and guarded turns an
// exception into 0. For qz_apps a failure therefore looks the same as having no applications.
extern "C" int32_t qz_usage(uint32_t instance, InstanceUsage* out) {
    if (instance >= QZ_MAX_INSTANCES || !out) return 0;
    return guarded(0, [&] {
        const qz::CameraUsage usage = qz::read_camera_usage(instance);
        out->producer = usage.producer ? 1 : 0;
        out->consumer = usage.consumer ? 1 : 0;
        out->busy = usage.busy ? 1 : 0;
        return 1;
    });
}

extern "C" uint32_t qz_apps(uint32_t instance, AppEntry* out, uint32_t max) {
    if (instance >= QZ_MAX_INSTANCES || !out || max == 0) return 0;
    return guarded(0u, [&] {
        const std::vector<qz::ReceivingApp> apps = qz::list_instance_apps(instance);
        // With 3 applications and a max of 2, n is 2: the end of the list is dropped and the
        // caller is not told.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(apps.size(), max));
        for (uint32_t k = 0; k < n; ++k) {
            out[k] = AppEntry{};
            out[k].pid = apps[k].pid;
            out[k].connections = apps[k].connections;
            qz::api::copy_fixed_text(apps[k].name, out[k].name);
        }
        return n;
    });
}
