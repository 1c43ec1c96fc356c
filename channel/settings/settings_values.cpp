#include "channel/settings/settings_values.h"

#include "channel/settings/display_name.h"

namespace qz {

std::u16string display_name_value(uint32_t index) { return u"DisplayName" + std::u16string(1, char16_t(u'1' + index)); }

ResolvedSettings resolve_settings(const std::function<std::optional<uint32_t>(std::u16string_view)>& dword,
                                  const std::function<std::u16string(std::u16string_view)>& text) {
    ResolvedSettings s;
    s.instanceCount = clamp_instance_count(dword(u"InstanceCount"));
    const InstanceMasks masks = resolve_masks(s.instanceCount, dword(u"EnabledMask"), dword(u"VisibleMask"));
    s.enabledMask = masks.enabledMask;
    s.visibleMask = masks.visibleMask;
    for (uint32_t i = 0; i < kMaxInstances; ++i)
        s.displayNames[i] = resolve_display_name(i, text(display_name_value(i)));
    return s;
}

}  // namespace qz
