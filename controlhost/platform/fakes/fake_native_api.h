#pragma once
// A scripted NativeApi for host-tree tests: settings, usage, apps, the
// readability answer and the picker are set per test; calls are counted.
#include "controlhost/platform/native_api.h"

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qz::control::test {

class FakeNativeApi : public NativeApi {
public:
    FakeNativeApi();

    // Settings as qz_settings answers them.
    bool settingsOk = true;
    DeviceSettings deviceSettings;
    std::string errorText;  // what error() answers
    std::array<InstanceUsage, kSlotCount> usageBySlot{};
    std::array<std::vector<AppEntry>, kSlotCount> appsBySlot;
    std::set<std::u16string> unreadablePaths;  // readable() answers 0 for these

    struct PickCall {
        uint64_t owner = 0;
        uint32_t ownerPid = 0;
        bool folder = false;
        bool english = false;
        std::u16string initial;
        uint32_t outChars = 0;
    };
    std::vector<PickCall> pickCalls;
    bool pickOk = true;
    std::u16string pickResult;

    int settingsCalls = 0;
    int usageCalls = 0;
    int appsCalls = 0;

    void set_name(uint32_t slot, const std::u16string& name);

    bool settings(DeviceSettings& out) override;
    uint32_t visibility() override { return deviceSettings.enabledMask; }
    bool allowed(uint32_t instance) override;
    bool usage(uint32_t instance, InstanceUsage& out) override;
    uint32_t apps(uint32_t instance, AppEntry* out, uint32_t max) override;
    uint32_t admin(AdminOp, uint32_t, int32_t, const char16_t*) override { return 50; }
    bool pick(uint64_t owner, uint32_t ownerPid, bool folder, bool english, const char16_t* initial, char16_t* out,
              uint32_t outChars) override;
    bool inspect(const char16_t*, bool, MediaInfo&) override { return false; }
    bool readable(const char16_t* path) override;
    MediaSession* media_create(uint32_t, const MediaLayout&) override { return nullptr; }
    bool media_open(MediaSession*, const char16_t*, bool) override { return false; }
    bool media_next(MediaSession*, FrameInfo&) override { return false; }
    bool media_present(MediaSession*, const MediaLayout&) override { return false; }
    bool media_render(MediaSession*, const MediaLayout&) override { return false; }
    int32_t media_publish(MediaSession*) override { return 0; }
    void media_idle(MediaSession*) override {}
    void media_stop(MediaSession*) override {}
    void media_destroy(MediaSession*) override {}
    std::string error() override { return errorText; }
    intptr_t presence() override { return 0; }
};

}  // namespace qz::control::test
