// Demand events across processes and the consumer request block.
#include "filter/demand/consumer_request_writer.h"
#include "filter/demand/demand_holder.h"
#include "channel/channel_header_writer.h"
#include "channel/object_names.h"
#include "channel/win32/sddl_attributes.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace qz {
namespace {

using testkit::ChildProcess;
using testkit::NamedSignal;

// args: scope. Announces NV12 1280x720 on camera 0 until "end".
QZ_TEST_HELPER(announce_nv12_720p) {
    // Runs in the child process. The event lives as long as `demand`, thus until the return, and
    // the wait ends after 30 seconds even without a signal, so a failed test does not leave the
    // child behind for long.
    NamedSignal announced(args.at(0), L"announced"), end(args.at(0), L"end");
    DemandHolder demand;
    demand.hold(0, ChannelFormat::NV12, 1280, 720);
    if (!demand.held()) return 2;
    announced.set();
    end.wait(30000);
    return 0;
}

TEST(DemandEvents, SeenWhileTheAnnouncingProcessLivesAndNotAfter) {
    const std::wstring scope = testkit::signal_scope();
    NamedSignal announced(scope, L"announced"), end(scope, L"end");
    // The starting condition: another holder of this name in the session would already fail the
    // test here.
    EXPECT_FALSE(demand_exists(0, ChannelFormat::NV12, 1280, 720));
    ChildProcess child = ChildProcess::spawn_helper("announce_nv12_720p", {scope});
    ASSERT_TRUE(announced.wait(10000));
    EXPECT_TRUE(demand_exists(0, ChannelFormat::NV12, 1280, 720));
    // Each of the next three checks changes one part of the name: format, size, then index.
    EXPECT_FALSE(demand_exists(0, ChannelFormat::RGB32, 1280, 720));
    EXPECT_FALSE(demand_exists(0, ChannelFormat::NV12, 1920, 1080));
    EXPECT_FALSE(demand_exists(1, ChannelFormat::NV12, 1280, 720));
    end.set();
    ASSERT_TRUE(child.wait(10000));
    EXPECT_EQ(child.exit_code(), 0u);
    // Windows deletes a named event when its last handle closes, so the child's exit alone ends
    // the demand.
    EXPECT_FALSE(demand_exists(0, ChannelFormat::NV12, 1280, 720));

    // Ended by a kill, too.
    end.reset();
    // A signal left from the first child would let the next wait return before the second child
    // holds its event.
    announced.reset();
    ChildProcess killed = ChildProcess::spawn_helper("announce_nv12_720p", {scope});
    ASSERT_TRUE(announced.wait(10000));
    EXPECT_TRUE(demand_exists(0, ChannelFormat::NV12, 1280, 720));
    // No code of the child runs after this; the system closes its handle. The check below has no
    // wait of its own, so it relies on that being done when kill() returns.
    killed.kill();
    EXPECT_FALSE(demand_exists(0, ChannelFormat::NV12, 1280, 720));
}

TEST(DemandEvents, HolderSwitchesNamesAndGroupForm) {
    DemandHolder d;
    d.hold(1, ChannelFormat::NV12, 1920, 1080);
    ASSERT_TRUE(d.held());
    EXPECT_TRUE(demand_exists(1, ChannelFormat::NV12, 1920, 1080));
    d.hold(1, ChannelFormat::NV12, 1280, 720);  // old one closed, new one held
    EXPECT_FALSE(demand_exists(1, ChannelFormat::NV12, 1920, 1080));
    EXPECT_TRUE(demand_exists(1, ChannelFormat::NV12, 1280, 720));
    DemandHolder g;
    g.hold(1, ChannelFormat::RGB32, 640, 480, L"Local\\QZTestGroup");
    // The group form of the name has no index, so the demand held with index 1 is found with index
    // 0.
    EXPECT_TRUE(demand_exists(0, ChannelFormat::RGB32, 640, 480, L"Local\\QZTestGroup"));
    EXPECT_FALSE(demand_exists(1, ChannelFormat::RGB32, 640, 480));
    d.release();
    g.release();
    EXPECT_FALSE(demand_exists(1, ChannelFormat::NV12, 1280, 720));
    EXPECT_FALSE(demand_exists(0, ChannelFormat::RGB32, 640, 480, L"Local\\QZTestGroup"));
}

// Only "not found" is absent: a name taken by another object type or an
// event we may not open still counts as demand.
TEST(DemandEvents, OpenFailuresOtherThanNotFoundCountAsDemand) {
    // Events and mutexes share one namespace, so opening this name as an event fails with an error
    // other than "not found".
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, demand_event_name(2, ChannelFormat::YUY2, 800, 600, L"").c_str()));
    ASSERT_TRUE(mutex);
    EXPECT_TRUE(demand_exists(2, ChannelFormat::YUY2, 800, 600));

    // An empty DACL refuses every open on Windows (Wine does not check it).
    SddlAttributes sa(L"D:P");
    ASSERT_TRUE(sa);
    UniqueHandle locked(
        CreateEventW(sa.get(), TRUE, FALSE, demand_event_name(2, ChannelFormat::RGB32, 800, 600, L"").c_str()));
    // The creator receives a working handle whatever the DACL says, so the event exists and only
    // later opens are refused.
    ASSERT_TRUE(locked);
    EXPECT_TRUE(demand_exists(2, ChannelFormat::RGB32, 800, 600));
}

// Reads the block by name through a mapping of its own, as another process would. Its handle and
// view keep the section alive after the writer closes, which lets a test look at the cleared
// fields. get() needs a mapped view, so check `view` first.
struct RequestView {
    explicit RequestView(uint32_t index) {
        mapping.reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, consumer_request_name(index).c_str()));
        if (mapping) view.reset(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 128));
    }
    template <class T>
    T get(size_t at) const {
        T v;
        std::memcpy(&v, view.as<uint8_t>() + at, sizeof v);
        return v;
    }
    UniqueHandle mapping;
    MappedView view;
};

// 10000 is above the width limit and becomes 8192; the zeros for the height and both parts of the
// rate become 1.
TEST(ConsumerRequest, PublishWritesClampedRequestAndCloseClearsActive) {
    ConsumerRequestWriter writer(1, ChannelFormat::NV12);
    ASSERT_TRUE(writer.publish(10000, 0, 0, 0));
    RequestView v(1);
    ASSERT_TRUE(v.view);
    EXPECT_EQ(std::memcmp(v.view.get(), "QVR3", 4), 0);
    EXPECT_EQ(v.get<uint32_t>(offsetof(request::ConsumerRequestBlock, instanceIndex)), 1u);
    EXPECT_EQ(v.get<uint32_t>(offsetof(request::ConsumerRequestBlock, requestedFormat)), 2u);
    EXPECT_EQ(v.get<uint32_t>(offsetof(request::ConsumerRequestBlock, consumerPid)), GetCurrentProcessId());
    EXPECT_EQ(v.get<uint32_t>(offsetof(request::ConsumerRequestBlock, width)), 8192u);
    EXPECT_EQ(v.get<uint32_t>(offsetof(request::ConsumerRequestBlock, height)), 1u);
    EXPECT_EQ(v.get<uint32_t>(offsetof(request::ConsumerRequestBlock, fpsNumerator)), 1u);
    EXPECT_EQ(v.get<uint32_t>(offsetof(request::ConsumerRequestBlock, fpsDenominator)), 1u);
    EXPECT_NE(v.get<int64_t>(offsetof(request::ConsumerRequestBlock, updatedQpc)), 0);
    EXPECT_EQ(v.get<int32_t>(offsetof(request::ConsumerRequestBlock, active)), 1);
    writer.close();
    EXPECT_EQ(v.get<int32_t>(offsetof(request::ConsumerRequestBlock, active)), 0);
    EXPECT_EQ(v.get<uint32_t>(offsetof(request::ConsumerRequestBlock, consumerPid)), 0u);
}

TEST(ConsumerRequest, ForeignBlockIsLeftAloneAndReportedAsNotPublished) {
    const std::wstring name = consumer_request_name(2);
    UniqueHandle m(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 128, name.c_str()));
    ASSERT_TRUE(m);
    MappedView v(MapViewOfFile(m.get(), FILE_MAP_ALL_ACCESS, 0, 0, 128));
    ASSERT_TRUE(v);
    auto* b = v.as<uint8_t>();
    // Starts from a block that initialise_block wrote for index 2 and then changes the version
    // alone, so the version is what makes it foreign.
    request::initialise_block(*v.as<request::ConsumerRequestBlock>(), 2);
    const uint32_t version2 = 2;
    std::memcpy(b + offsetof(request::ConsumerRequestBlock, version), &version2, 4);
    uint8_t before[128];
    // Taken after the version is changed, so the final comparison covers all 128 bytes across both
    // publish and close.
    std::memcpy(before, b, 128);

    ConsumerRequestWriter writer(2, ChannelFormat::RGB32);
    EXPECT_FALSE(writer.publish(1920, 1080, 60, 1));
    EXPECT_FALSE(writer.mapped());
    writer.close();
    EXPECT_EQ(std::memcmp(before, b, 128), 0);
}

}  // namespace
}  // namespace qz
