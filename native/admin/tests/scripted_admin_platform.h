#pragma once
// An administration platform whose locks and in-use answers a test sets,
// and which records what was taken and released.
#include "native/admin/admin_platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::admin::test {

class ScriptedAdminPlatform final : public AdminPlatform {
public:
    bool administrationBusy = false;
    uint32_t gatesBusy = 0;           // bit per camera
    uint32_t leasesBusy = 0;          // bit per camera
    uint32_t inUse = 0;               // bit per camera
    std::vector<std::string> events;  // "take admin", "take gate 2", "release lease 2", "in use? 2", ...

    HoldPtr take_administration() override { return take(administrationBusy, "admin"); }
    HoldPtr take_management_gate(uint32_t camera) override { return take(gatesBusy >> camera & 1u, "gate", camera); }
    HoldPtr take_producer_lease(uint32_t camera) override { return take(leasesBusy >> camera & 1u, "lease", camera); }
    bool camera_in_use(uint32_t camera) override {
        events.push_back("in use? " + std::to_string(camera));
        return inUse >> camera & 1u;
    }
    // ASCII letters ignoring case, as CompareStringOrdinal does for them.
    bool same_name(std::u16string_view a, std::u16string_view b) override {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (fold(a[i]) != fold(b[i])) return false;
        return true;
    }

private:
    class Recorded final : public Hold {
    public:
        Recorded(ScriptedAdminPlatform& owner, std::string what) : owner_(owner), what_(std::move(what)) {}
        ~Recorded() override { owner_.events.push_back("release " + what_); }

    private:
        ScriptedAdminPlatform& owner_;
        std::string what_;
    };

    static char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

    HoldPtr take(bool busy, const char* kind, int camera = -1) {
        std::string what = kind;
        if (camera >= 0) what += " " + std::to_string(camera);
        events.push_back((busy ? "refuse " : "take ") + what);
        if (busy) return nullptr;
        return std::make_unique<Recorded>(*this, what);
    }
};

}  // namespace qz::admin::test
