// qz_settings, qz_visibility, qz_allowed: snapshots of the instance settings.
#include "native/api/export_barrier.h"
#include "native/api/fixed_text.h"
#include "native/api/last_error_text.h"
#include "channel/settings/instance_settings.h"
#include "native/include/qzvcam_native.h"

#include <string_view>

using qz::api::guarded;

namespace {

// Serves snapshots of the instance settings, running each read inside guarded so that an exception
// turns into a plain return value. Nothing is cached here: two calls each do their own read and
// may see different states. Only qz_settings reports a failure as text as well.
constexpr char kStateReadFailed[] = "状态读取失败。";

std::u16string_view utf16(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int32_t qz_settings(DeviceSettings* out) {
    qz::api::LastErrorText text;
    if (!out) {
        text.set(kStateReadFailed);
        return 0;
    }
    return guarded(
        0,
        [&] {
            const qz::InstanceSettings settings = qz::read_instance_settings();
            // Filled apart from the caller's memory and copied over once complete, so a throw
            // half-way leaves *out as it was.
            DeviceSettings record{};
            record.instanceCount = settings.instanceCount;
            record.enabledMask = settings.enabledMask;
            record.visibleMask = settings.visibleMask;
            for (uint32_t i = 0; i < QZ_MAX_INSTANCES; ++i)
                qz::api::copy_fixed_text(utf16(settings.displayNames[i]), record.displayNames[i]);
            *out = record;
            return 1;
        },
        [&] { text.set(kStateReadFailed); });
}

extern "C" uint32_t qz_visibility(void) {
    return guarded(0u, [] { return qz::read_instance_settings().enabledMask; });
}

extern "C" int32_t qz_allowed(uint32_t instance) {
    return guarded(0, [&] { return qz::instance_enabled(qz::read_instance_settings(), instance) ? 1 : 0; });
}
