#include "controlhost/platform/fakes/fake_native_api.h"

#include <algorithm>

namespace qz::control::test {

FakeNativeApi::FakeNativeApi() {
    deviceSettings.instanceCount = 4;
    deviceSettings.enabledMask = 0xF;
    deviceSettings.visibleMask = 0xF;
    set_name(0, u"QZ RIVU");
    set_name(1, u"QZ RIVU 2");
    set_name(2, u"QZ RIVU 3");
    set_name(3, u"QZ RIVU 4");
}

void FakeNativeApi::set_name(uint32_t slot, const std::u16string& name) {
    auto& dst = deviceSettings.displayNames[slot];
    std::fill(std::begin(dst), std::end(dst), u'\0');
    std::copy_n(name.begin(), std::min(name.size(), kDisplayNameUnits), dst);
}

bool FakeNativeApi::settings(DeviceSettings& out) {
    ++settingsCalls;
    if (!settingsOk) return false;
    out = deviceSettings;
    return true;
}

bool FakeNativeApi::allowed(uint32_t instance) {
    return instance < deviceSettings.instanceCount && ((deviceSettings.enabledMask >> instance) & 1u);
}

bool FakeNativeApi::usage(uint32_t instance, InstanceUsage& out) {
    ++usageCalls;
    if (instance >= kSlotCount) return false;
    out = usageBySlot[instance];
    return true;
}

uint32_t FakeNativeApi::apps(uint32_t instance, AppEntry* out, uint32_t max) {
    ++appsCalls;
    if (instance >= kSlotCount) return 0;
    const auto& list = appsBySlot[instance];
    const auto n = static_cast<uint32_t>(std::min<size_t>(list.size(), max));
    std::copy_n(list.begin(), n, out);
    return n;
}

bool FakeNativeApi::pick(uint64_t owner, uint32_t ownerPid, bool folder, bool english, const char16_t* initial,
                         char16_t* out, uint32_t outChars) {
    pickCalls.push_back(PickCall{owner, ownerPid, folder, english, initial ? initial : u"", outChars});
    if (!pickOk) return false;
    std::fill_n(out, outChars, u'\0');
    std::copy_n(pickResult.begin(), std::min<size_t>(pickResult.size(), outChars - 1), out);
    return true;
}

bool FakeNativeApi::readable(const char16_t* path) {
    std::u16string p(path);
    for (auto& c : p)
        if (c == u'\\') c = u'/';
    return !unreadablePaths.count(p);
}

}  // namespace qz::control::test
