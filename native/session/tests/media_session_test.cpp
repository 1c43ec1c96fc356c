// The media session under the test runtime: its claims on a camera against
// helper processes, its lifecycle in the camera's header, and the frames a
// receiver finds in the shared texture.
#include "channel/channel_header_mapping.h"
#include "channel/channel_header_writer.h"
#include "channel/gates.h"
#include "channel/liveness.h"
#include "channel/object_names.h"
#include "native/media/media_error.h"
#include "native/session/media_session.h"
#include "native/session/media_texts.h"
#include "native/session/tests/media_test_support.h"
#include "native/picture/tests/picture_test_support.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"
#include "testkit/named_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

namespace qz {
namespace {

using namespace qz::test;
using testkit::ChildProcess;
using testkit::NamedSignal;

constexpr DWORD kReadyMs = 15000;

// args: scope, what ("lease" | "gate" | "active-producer" | "live-header"),
// index. A live header is an RGB32 header in state Live with this helper's
// pid, as a producer of another kind leaves it.
QZ_TEST_HELPER(hold_claim) {
    NamedSignal ready(args.at(0), L"ready"), go(args.at(0), L"go");
    const uint32_t index = uint32_t(std::stoul(args.at(2)));
    MutexHolder held;
    UniqueHandle event;
    ChannelHeaderMapping header;
    if (args.at(1) == L"lease") {
        held = acquire_named_mutex(producer_lease_name(index), 0);
    } else if (args.at(1) == L"gate") {
        held = acquire_management_gate(index, 0);
    } else if (args.at(1) == L"live-header") {
        header = ChannelHeaderMapping::create(ChannelFormat::RGB32, index);
        if (!header.valid()) return 2;
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        init_channel_header(*header.header(), plugin_header_init(ChannelFormat::RGB32, index, 640, 480, 30, 1),
                            GetCurrentProcessId(), now.QuadPart);
        header_set_texture(*header.header(), 0x40);
    } else {
        event.reset(CreateEventW(nullptr, TRUE, TRUE, active_producer_name(index).c_str()));
    }
    if (!held.owned() && !event && !header.valid()) return 2;
    ready.set();
    go.wait(60000);
    return 0;
}

// args: index. Exit 0 when the lease could be taken at once (it is free).
QZ_TEST_HELPER(try_lease) {
    const MutexHolder lease = acquire_named_mutex(producer_lease_name(uint32_t(std::stoul(args.at(0)))), 0);
    return lease.owned() ? 0 : 1;
}

// args: scope, index. Probes the lease as the usage query does, as fast as
// it can, until "go".
QZ_TEST_HELPER(probe_lease) {
    NamedSignal ready(args.at(0), L"ready"), go(args.at(0), L"go");
    const uint32_t index = uint32_t(std::stoul(args.at(1)));
    ready.set();
    while (!go.wait(0)) (void)producer_lease_held(index);
    return 0;
}

bool lease_free(uint32_t index) {
    ChildProcess p = ChildProcess::spawn_helper("try_lease", {std::to_wstring(index)});
    return p.wait(kReadyMs) && p.exit_code() == 0;
}

bool own_input_marker(uint32_t index) {
    return object_exists(presence_marker_name(PresenceRole::Input, index, GetCurrentProcessId()) + L".Present",
                         ObjectKind::Event);
}

std::string create_error(uint32_t index, const LayoutFields* l) {
    try {
        MediaSession::create(index, l);
    } catch (const MediaError& e) {
        return e.what();
    }
    return "";
}

class MediaSessionTest : public ::testing::Test {
protected:
    void SetUp() override { reset_camera_settings(); }
    void TearDown() override { reset_camera_settings(); }
    const LayoutFields hd_ = layout(1280, 720);
};

TEST_F(MediaSessionTest, CreateRefusesWithoutLeavingClaims) {
    const std::wstring scope = testkit::signal_scope();
    struct Case {
        const char* what;
        const wchar_t* helper;  // what a helper holds, or null
        uint32_t index;
        const char* text;
    } cases[] = {
        {"a lease held elsewhere, no header live", L"lease", 0, media_text::kHasInput},
        {"the plug-in's ActiveProducer", L"active-producer", 0, media_text::kHasInput},
        {"a disabled camera", nullptr, 1, media_text::kNotEnabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NamedSignal ready(scope, L"ready"), go(scope, L"go");
        ready.reset(), go.reset();
        ChildProcess helper;
        if (c.helper) {
            helper = ChildProcess::spawn_helper("hold_claim", {scope, c.helper, std::to_wstring(c.index)});
            ASSERT_TRUE(ready.wait(kReadyMs));
        }
        EXPECT_EQ(create_error(c.index, &hd_), c.text);
        go.set();
        if (c.helper) {
            ASSERT_TRUE(helper.wait(kReadyMs));
        }
        EXPECT_TRUE(lease_free(c.index));
        EXPECT_FALSE(object_exists(file_producer_name(c.index), ObjectKind::Event));
        EXPECT_FALSE(own_input_marker(c.index));
    }
}

TEST_F(MediaSessionTest, CreateWaitsForTheManagementGateTwoSeconds) {
    const std::wstring scope = testkit::signal_scope();
    NamedSignal ready(scope, L"ready"), go(scope, L"go");
    ChildProcess helper = ChildProcess::spawn_helper("hold_claim", {scope, L"gate", L"0"});
    ASSERT_TRUE(ready.wait(kReadyMs));
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(create_error(0, &hd_), media_text::kApplyingSettings);
    const ULONGLONG waited = GetTickCount64() - start;
    EXPECT_GE(waited, 1900u);
    go.set();
    ASSERT_TRUE(helper.wait(kReadyMs));
    EXPECT_TRUE(lease_free(0));
}

TEST_F(MediaSessionTest, CreateChecksTheLayout) {
    const LayoutFields bad[] = {layout(1280, 720, 25), layout(4097, 720), layout(1280, 15)};
    for (const LayoutFields& l : bad) EXPECT_EQ(create_error(0, &l), media_text::kInvalidLayout);
    EXPECT_EQ(create_error(0, nullptr), media_text::kInvalidLayout);
    EXPECT_EQ(create_error(4, &hd_), media_text::kInvalidLayout);
}

TEST_F(MediaSessionTest, OneSessionPerCameraAlsoOnTheSameThread) {
    auto first = MediaSession::create(0, &hd_);
    ASSERT_TRUE(first);
    EXPECT_FALSE(lease_free(0));
    EXPECT_TRUE(object_exists(file_producer_name(0), ObjectKind::Event));
    EXPECT_TRUE(own_input_marker(0));
    // The lease is recursive for this thread: the process's own claim refuses.
    EXPECT_EQ(create_error(0, &hd_), media_text::kHasInput);
    std::string other_thread;
    std::thread([&] { other_thread = create_error(0, &hd_); }).join();
    EXPECT_EQ(other_thread, media_text::kHasInput);
    // The refused attempts took nothing from the first session.
    EXPECT_FALSE(lease_free(0));
    EXPECT_TRUE(object_exists(file_producer_name(0), ObjectKind::Event));

    first.reset();
    EXPECT_TRUE(lease_free(0));
    EXPECT_FALSE(object_exists(file_producer_name(0), ObjectKind::Event));
    EXPECT_FALSE(own_input_marker(0));
    EXPECT_TRUE(MediaSession::create(0, &hd_));
}

// A producer of another kind in another process: it holds neither the
// lease nor a claim of this process, only a Live header with its running
// pid, so the live-producer test alone refuses; once it is gone the same
// create succeeds.
TEST_F(MediaSessionTest, ALiveHeaderOfAnotherProducerRefuses) {
    const std::wstring scope = testkit::signal_scope();
    NamedSignal ready(scope, L"ready"), go(scope, L"go");
    ChildProcess helper = ChildProcess::spawn_helper("hold_claim", {scope, L"live-header", L"0"});
    ASSERT_TRUE(ready.wait(kReadyMs));
    ASSERT_TRUE(lease_free(0)) << "the helper holds no lease";
    EXPECT_FALSE(object_exists(active_producer_name(0), ObjectKind::Event));
    EXPECT_TRUE(producer_present(0));
    EXPECT_EQ(create_error(0, &hd_), media_text::kHasInput);
    EXPECT_TRUE(lease_free(0)) << "the refused create gave the lease back";
    go.set();
    ASSERT_TRUE(helper.wait(kReadyMs));
    EXPECT_FALSE(producer_present(0));
    EXPECT_EQ(create_error(0, &hd_), "");
}

TEST_F(MediaSessionTest, UsageProbesDoNotMakeCreateFail) {
    const std::wstring scope = testkit::signal_scope();
    NamedSignal ready(scope, L"ready"), go(scope, L"go");
    ChildProcess prober = ChildProcess::spawn_helper("probe_lease", {scope, L"0"});
    ASSERT_TRUE(ready.wait(kReadyMs));
    // A prober in this process too (the control host polls usage on its
    // control thread while its worker creates the session).
    std::atomic<bool> stop{false};
    std::thread local([&] {
        while (!stop) (void)producer_lease_held(0);
    });
    int failures = 0;
    for (int i = 0; i < 40; ++i) {
        try {
            MediaSession::create(0, &hd_);
        } catch (const MediaError&) {
            ++failures;
        }
    }
    stop = true;
    local.join();
    go.set();
    ASSERT_TRUE(prober.wait(kReadyMs));
    EXPECT_EQ(failures, 0);
}

TEST_F(MediaSessionTest, LifecycleInTheHeader) {
    auto s = MediaSession::create(0, &hd_);
    auto h = rgb32_header(0);
    ASSERT_TRUE(h);
    EXPECT_EQ(header_state(*h), ChannelState::Idle);
    EXPECT_EQ(h->producerKind, 255u);
    EXPECT_EQ(h->producerPid, GetCurrentProcessId());
    EXPECT_EQ(h->width, 1280u);
    EXPECT_EQ(h->fpsNumerator, 30u);
    EXPECT_EQ(h->alphaMode, 1u);
    EXPECT_STREQ(h->producerName, "QZ RIVU file input");

    EXPECT_EQ(s->publish(), PublishResult::NotPublished) << "no canvas yet";
    s->idle();  // nothing before the canvas
    EXPECT_EQ(header_state(*rgb32_header(0)), ChannelState::Idle);

    s->open(picture_fixture(L"quad.png").c_str(), true);
    s->render(&hd_);
    const int64_t generation = rgb32_header(0)->generation;
    EXPECT_EQ(s->publish(), PublishResult::Published);
    h = rgb32_header(0);
    EXPECT_EQ(header_state(*h), ChannelState::Live);
    EXPECT_EQ(h->generation, generation + 1);
    EXPECT_EQ(h->serial, 1);
    EXPECT_EQ(h->colorTransfer, 1u);
    EXPECT_NE(h->sharedHandle, 0u);
    EXPECT_TRUE(producer_present(0));

    s->idle();
    EXPECT_EQ(header_state(*rgb32_header(0)), ChannelState::Idle);
    EXPECT_EQ(s->publish(), PublishResult::Published);
    EXPECT_EQ(rgb32_header(0)->generation, generation + 2);

    s->stop();
    h = rgb32_header(0);
    EXPECT_EQ(header_state(*h), ChannelState::Closed);
    EXPECT_EQ(h->producerPid, 0u);
    EXPECT_EQ(h->sharedHandle, 0u);
    EXPECT_EQ(h->serial, 0);
    // A stopped session brings nothing back.
    s->idle();
    EXPECT_EQ(s->publish(), PublishResult::NotPublished);
    s->render(&hd_);
    s->open(picture_fixture(L"quad.bmp").c_str(), true);
    EXPECT_EQ(s->publish(), PublishResult::NotPublished);
    EXPECT_EQ(header_state(*rgb32_header(0)), ChannelState::Closed);
    EXPECT_FALSE(lease_free(0)) << "stop keeps the claims";
    s.reset();
    EXPECT_EQ(header_state(*rgb32_header(0)), ChannelState::Closed);

    // Destroyed without stop: Idle, no texture. A receiver's handle keeps
    // the mapping alive across the destruction.
    s = MediaSession::create(0, &hd_);
    s->open(picture_fixture(L"quad.png").c_str(), true);
    s->render(&hd_);
    ASSERT_EQ(s->publish(), PublishResult::Published);
    const auto receiver = ChannelHeaderMapping::open(ChannelFormat::RGB32, 0, ChannelHeaderMapping::Access::ReadOnly);
    ASSERT_TRUE(receiver.valid());
    ASSERT_EQ(header_state(copy_channel_header(receiver.view())), ChannelState::Live);
    s.reset();
    const ChannelHeader left = copy_channel_header(receiver.view());
    EXPECT_EQ(header_state(left), ChannelState::Idle);
    EXPECT_EQ(left.sharedHandle, 0u);
}

TEST_F(MediaSessionTest, RenderChecksTheLayoutAtEveryCall) {
    auto s = MediaSession::create(0, &hd_);
    const LayoutFields bad[] = {layout(1280, 720, 30, -90), layout(1280, 720, 30, 45),
                                layout(1280, 720, 30, 0, INT_MAX, 0), layout(1280, 720, 30, 0, 0, INT_MIN)};
    for (const LayoutFields& l : bad) {
        for (auto call : {&MediaSession::render, &MediaSession::present}) {
            try {
                (s.get()->*call)(&l);
                ADD_FAILURE() << "accepted rotation " << l.rotation << " offset " << l.offsetX << "," << l.offsetY;
            } catch (const MediaError& e) {
                EXPECT_STREQ(e.what(), media_text::kInvalidLayout);
            }
        }
    }
    EXPECT_THROW(s->render(nullptr), MediaError);
    EXPECT_THROW(s->present(nullptr), MediaError);
    EXPECT_NO_THROW(s->render(&hd_)) << "before the canvas: nothing to do";
    EXPECT_NO_THROW(s->present(&hd_));
}

TEST_F(MediaSessionTest, CanvasKeepsItsSizeAndFailedOpensKeepTheCanvas) {
    auto s = MediaSession::create(0, &hd_);
    s->open(picture_fixture(L"orient-1.jpg").c_str(), true);
    s->render(&hd_);
    ASSERT_EQ(s->publish(), PublishResult::Published);
    EXPECT_EQ(s->publish(), PublishResult::Busy) << "the frame has not been read: busy";
    ASSERT_TRUE(read_shared_frame(0));  // a receiver takes it and hands the texture back
    // A later layout asking for another size changes only the placement.
    const LayoutFields other = layout(640, 480, 60, 90);
    s->open(picture_fixture(L"quad.png").c_str(), true);
    s->render(&other);
    ASSERT_EQ(s->publish(), PublishResult::Published);
    EXPECT_EQ(s->canvas()->width, 1280u);
    EXPECT_EQ(s->canvas()->height, 720u);
    EXPECT_EQ(s->canvas()->placedRect, (PlacedRect{370, 0, 540, 720}));  // 48 x 64 turned, fitted
    auto before = read_shared_frame(0);
    ASSERT_TRUE(before);
    EXPECT_EQ(rgb32_header(0)->mutexMisses, 1);

    EXPECT_THROW(s->open(picture_fixture(L"corrupt.png").c_str(), true), MediaError);
    EXPECT_NO_THROW(s->render(&hd_)) << "no source: nothing to place";
    EXPECT_EQ(s->publish(), PublishResult::Published) << "the canvas as it stands";
    auto after = read_shared_frame(0);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->pixels, before->pixels);
}

// The picture is reduced for the canvas, not for the size a later layout
// names: 2-pixel pairs of blue and black columns, 2560 wide, reduced 2:1
// for a 1280-wide canvas still alternate; reduced 4:1 for a 640-wide
// layout and enlarged again they would all be the same blue.
TEST_F(MediaSessionTest, PicturesAreReducedForTheCanvas) {
    auto s = MediaSession::create(0, &hd_);
    s->open(picture_fixture(L"quad.png").c_str(), true);
    const LayoutFields small = layout(640, 480);
    s->render(&small);
    s->open(picture_fixture(L"pairs-2560.png").c_str(), true);
    s->render(&small);
    ASSERT_EQ(s->canvas()->placedRect, (PlacedRect{0, 358, 1280, 4}));
    ASSERT_EQ(s->publish(), PublishResult::Published);
    const auto f = read_shared_frame(0);
    ASSERT_TRUE(f);
    for (int x = 100; x < 110; ++x) {
        const Rgba got = pixel_at(f->pixels.data(), f->pitch(), x, 359);
        EXPECT_TRUE(close_to(got, x % 2 ? kBlack : kBlue, 1)) << x << ": " << describe(got);
    }
}

// A JPEG stored 800 x 600 with EXIF orientation 6 (shown 600 x 800) on a
// 1080 x 1920 canvas, turned 90 and moved down 100: 1080 x 810 at y 655,
// black above and below. What a receiver reads from the shared texture.
TEST_F(MediaSessionTest, ReceiversReadThePlacedPicture) {
    const LayoutFields l = layout(1080, 1920, 30, 90, 0, 100);
    auto s = MediaSession::create(0, &l);
    s->open(picture_fixture(L"portrait-exif6.jpg").c_str(), true);
    s->render(&l);
    EXPECT_EQ(s->canvas()->placedRect, (PlacedRect{0, 655, 1080, 810}));
    ASSERT_EQ(s->publish(), PublishResult::Published);
    auto f = read_shared_frame(0);
    ASSERT_TRUE(f);
    EXPECT_EQ(portrait_mismatches(*f, 8), "");
}

}  // namespace
}  // namespace qz
