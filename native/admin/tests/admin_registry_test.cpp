// Instance administration on Wine's registry with the real locks and
// in-use tests: a failure at any write leaves both registry views
// byte-identical, and a camera in use (in this session or registered in
// the machine presence) is not hidden.
#include "native/admin/admin_codes.h"
#include "native/admin/instance_admin.h"
#include "native/admin/tests/admin_fixture.h"
#include "native/admin/admin_platform_win.h"
#include "native/admin/registry_store_win.h"
#include "channel/gates.h"
#include "channel/machine_presence.h"
#include "channel/object_names.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace qz::admin::test {
namespace {

// Holds a named mutex on its own thread (mutex ownership is per thread)
// until destroyed.
class MutexOnThread {
public:
    // Returns only after the thread has tried to take the mutex. owned_ is written before taken_
    // is stored, so owned() can be read without a race afterwards. The thread lets go after
    // hold_ms or when the destructor signals, whichever comes first; owned() keeps reporting the
    // result of the attempt even then.
    MutexOnThread(std::wstring name, DWORD hold_ms = INFINITE) {
        thread_ = std::thread([this, name, hold_ms] {
            MutexHolder held = acquire_named_mutex(name, 0);
            owned_ = held.owned();
            taken_.store(true);
            WaitForSingleObject(stop_.get(), hold_ms);
        });
        while (!taken_.load()) Sleep(1);
    }
    ~MutexOnThread() {
        SetEvent(stop_.get());
        thread_.join();
    }
    bool owned() const { return owned_; }

private:
    // Manual-reset, so a signal given before the thread starts to wait is not lost. thread_ is
    // declared last because its body uses the members above, which must be constructed first.
    UniqueHandle stop_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> taken_{false};
    bool owned_ = false;
    std::thread thread_;
};

// Works on the real HKEY_LOCAL_MACHINE, so the tests need write access there, and each one ends by
// removing the camera keys, even after a failed assertion. run() builds a new InstanceAdmin for
// each change, so no state in that object carries over to the next.
class AdminRegistry : public ::testing::Test {
protected:
    void TearDown() override { clear_camera_registry(store); }
    uint32_t run(const Change& change) {
        InstanceAdmin admin(store, platform, test_class_texts());
        return change(admin);
    }

    WinRegistryStore store;
    WinAdminPlatform platform;
};

TEST_F(AdminRegistry, AFailureAtAnyWriteLeavesBothViewsByteIdentical) {
    for (const AdminChange& change : journaled_changes()) expect_rollback_at_every_write(store, platform, change, 5);
}

TEST_F(AdminRegistry, ACameraInUseIsNotHidden) {
    const uint32_t camera = 1;  // the camera a sync of out_of_step() hides
    struct Case {
        const char* what;
        // shared_ptr<void> lets one table hold a mutex thread, an event or a presence and still
        // destroys each with its own type. The first case returns an empty pointer.
        std::function<std::shared_ptr<void>()> occupy;
        uint32_t code;
    } cases[] = {
        {"nobody uses it", [] { return nullptr; }, kDone},
        {"its producer lease is held (a file input runs)",
         [] { return std::make_shared<MutexOnThread>(producer_lease_name(camera)); }, kBusy},
        {"a graph runs (\"ActiveGraphs\")",
         [] {
             return std::make_shared<UniqueHandle>(
                 CreateEventW(nullptr, TRUE, TRUE, active_graphs_name(camera).c_str()));
         },
         kBusy},
        {"the plug-in publishes (\"ActiveProducer\")",
         [] {
             return std::make_shared<UniqueHandle>(
                 CreateEventW(nullptr, TRUE, TRUE, active_producer_name(camera).c_str()));
         },
         kBusy},
        {"a receiver registered machine-wide only (another user's)",
         [] {
             auto p = std::make_shared<MachinePresence>();
             EXPECT_EQ(p->register_presence(PresenceRole::Consumer, camera, 5), PresenceResult::Registered);
             return p;
         },
         kBusy},
        {"a producer registered machine-wide only",
         [] {
             auto p = std::make_shared<MachinePresence>();
             EXPECT_EQ(p->register_presence(PresenceRole::Input, camera, 64), PresenceResult::Registered);
             return p;
         },
         kBusy},
        {"a receiver of another camera",
         [] {
             // The sync hides camera 1 only, so a receiver on camera 2, which it shows, must not
             // block it.
             auto p = std::make_shared<MachinePresence>();
             EXPECT_EQ(p->register_presence(PresenceRole::Consumer, 2, 5), PresenceResult::Registered);
             return p;
         },
         kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seed_registry(store, out_of_step());
        const auto before = registry_snapshot(store);
        // Taken after the seed and the snapshot, and released at the end of the round, so the next
        // case starts with the camera free.
        const std::shared_ptr<void> occupied = c.occupy();
        EXPECT_EQ(run([](InstanceAdmin& a) { return a.sync_instances(); }), c.code);
        // Where the sync succeeds the registry is meant to change, so only a refusal is compared:
        // it must leave no partial update.
        if (c.code != kDone) {
            EXPECT_EQ(registry_snapshot(store), before);
        }
    }
}

// Another thread holds the mutex for 1200 ms while the change runs. If the change did not wait,
// the destructor of other would signal its thread at once and the block would end early, so the
// elapsed time really shows the wait.
TEST_F(AdminRegistry, WaitsForTheAdministrationMutex) {
    seed_registry(store, Scenario{});
    const ULONGLONG start = GetTickCount64();
    {
        MutexOnThread other(kAdministrationMutexName, 1200);
        // Without ownership there would be nothing to wait for.
        ASSERT_TRUE(other.owned());
        EXPECT_EQ(run([](InstanceAdmin& a) { return a.set_instance_enabled(1, true); }), kDone);
    }
    // The bound is 200 ms below the hold time, which leaves room for the coarse steps of
    // GetTickCount64.
    EXPECT_GE(GetTickCount64() - start, 1000u);
    // The default scenario enables camera 0 (0b01); enabling camera 1 adds bit 1, which gives
    // 0b11.
    EXPECT_EQ(read_admin_settings(store).enabledMask, 0b11u);
}

}  // namespace
}  // namespace qz::admin::test
