#include "controlhost/host/tests/host_fixture.h"

#include "controlhost/host/snapshot.h"

namespace qz::control::test {
namespace {

// Keys stand in alphabetical order because nlohmann::json keeps object members sorted and writes
// them that way; a field added to the reply has to be put in at its sorted place.
const std::string kEmptyMedia =
    R"({"appliedRotation":0,"appliedX":0,"appliedY":0,"decoded":0,"decoder":"","file":"","frames":0,"hasPlacement":false,"mediaTimeMs":0,"message":"","mismatches":0,"notice":"","offline":false,"orientation":false,"running":false,"stopping":false,"waiting":false})";
const std::string kDefaultConfig =
    R"({"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920})";

// The name is spliced in without JSON escaping, so it must hold no quote, backslash or control
// character.
std::string idle_slot(int slot, const std::string& name) {
    return R"({"allowed":true,"apps":[],"busy":false,"config":)" + kDefaultConfig +
           R"(,"consumer":false,"enabled":true,"media":)" + kEmptyMedia + R"(,"name":")" + name +
           R"(","producer":false,"slot":)" + std::to_string(slot) + R"(,"visible":true})";
}

using Snapshot = HostFixture;

TEST_F(Snapshot, GoldenRightAfterStartWithoutSettingsFile) {
    const std::string want =
        R"({"ok":true,"state":{"configError":"","mediaRunning":false,"operation":"","operationCode":0,"operationError":"","operationSlot":-1,"pending":false,"protocol":1,"slots":[)" +
        idle_slot(0, "QZ RIVU") + "," + idle_slot(1, "QZ RIVU 2") + "," + idle_slot(2, "QZ RIVU 3") + "," +
        idle_slot(3, "QZ RIVU 4") + R"(],"version":"1.2.6"}})";
    EXPECT_EQ(ask(R"({"op":"snapshot"})"), want);
    // One settings read serves all four slots, while usage and apps are asked once per slot.
    EXPECT_EQ(native.settingsCalls, 1);
    EXPECT_EQ(native.usageCalls, 4);
    EXPECT_EQ(native.appsCalls, 4);
}

TEST_F(Snapshot, FailedSettingsReadReadsNothingElse) {
    native.settingsOk = false;
    native.errorText = "状态读取失败。";
    EXPECT_EQ(ask(R"({"op":"snapshot"})"), R"({"error":"状态读取失败。","ok":false})");
    // The zero counts show that the request ends at the failed settings read, so the error reply
    // is not mixed with slot data.
    EXPECT_EQ(native.usageCalls, 0);
    EXPECT_EQ(native.appsCalls, 0);
}

TEST_F(Snapshot, SlotsFromTheNativeQueries) {
    // The count limits the enabled bits but not the visible ones: 0b1101 names slots 0, 2 and 3,
    // yet only slot 0 lies below 2 and comes out enabled, while slot 2 stays visible through
    // 0b0110.
    native.deviceSettings.instanceCount = 2;
    native.deviceSettings.enabledMask = 0b1101;
    native.deviceSettings.visibleMask = 0b0110;
    native.set_name(1, std::u16string{u'A', char16_t(0xD800), u'B'});
    std::u16string full(kDisplayNameUnits, u'n');  // no NUL: read to the end of the field
    std::copy(full.begin(), full.end(), native.deviceSettings.displayNames[3]);
    // The reply turns these numbers into booleans: the 7 of slot 2 must come out as consumer true,
    // not as 7.
    native.usageBySlot[0] = InstanceUsage{1, 0, 1};
    native.usageBySlot[2] = InstanceUsage{0, 7, 1};
    // The reply keeps the first kMaxApps entries in order, so index 63 holds pid 64, whose name
    // ends in 64 % 10: app4.exe.
    for (uint32_t pid = 1; pid <= 70; ++pid) {
        AppEntry e;
        e.pid = pid;
        e.connections = 2;
        const std::u16string name = u"app" + std::u16string(1, char16_t(u'0' + pid % 10)) + u".exe";
        std::copy(name.begin(), name.end(), e.name);
        native.appsBySlot[2].push_back(e);
    }
    // Slot 1 reports the status of its live worker, slot 3 has none and reports lastStatus.
    auto worker = put_worker(1);
    worker->status.file = u"clip.mp4";
    // Too large for 32 bits, so a narrowed counter would show up in the reply.
    worker->status.frames = 12345678901234ull;
    state.slots[3].lastStatus.message = "视频没有可读取的画面。";

    const auto doc = parse_json(ask(R"({"op":"snapshot"})"), BomRule::Refuse);
    ASSERT_TRUE(doc);
    const Json& s = doc->value["state"];
    EXPECT_EQ(s["mediaRunning"], true);
    const Json& slots = s["slots"];
    const bool enabled[] = {true, false, false, false}, visible[] = {false, true, true, false};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(slots[k]["enabled"], enabled[k]) << k;
        EXPECT_EQ(slots[k]["visible"], visible[k]) << k;
    }
    EXPECT_EQ(slots[0]["producer"], true);
    EXPECT_EQ(slots[0]["consumer"], false);
    EXPECT_EQ(slots[0]["busy"], true);
    EXPECT_EQ(slots[2]["consumer"], true);
    // The literal is split because a hex escape takes every hex digit that follows: "\xBDB" would
    // be read as one escape.
    EXPECT_EQ(slots[1]["name"],
              "A\xEF\xBF\xBD"
              "B");
    EXPECT_EQ(slots[3]["name"].get<std::string>(), std::string(kDisplayNameUnits, 'n'));
    ASSERT_EQ(slots[2]["apps"].size(), kMaxApps);
    EXPECT_EQ(slots[2]["apps"][63].dump(), R"({"connections":2,"name":"app4.exe","pid":64})");
    EXPECT_EQ(slots[1]["media"]["file"], "clip.mp4");
    EXPECT_EQ(slots[1]["media"]["running"], true);
    EXPECT_EQ(slots[1]["media"]["frames"], 12345678901234ull);
    EXPECT_EQ(slots[3]["media"]["message"], "视频没有可读取的画面。");
    EXPECT_EQ(slots[3]["media"]["running"], false);
}

TEST_F(Snapshot, LongPathsStayWellBelowTheClientsLineLimit) {
    // The manager refuses reply lines above 131072 bytes.
    for (auto& c : state.configs) c.path = u"C:/" + std::u16string(257, u'图');
    // Each path takes 3 + 257 * 3 = 774 bytes in UTF-8, and the whole reply must stay below 32768.
    EXPECT_LT(ask(R"({"op":"snapshot"})").size(), 131072u / 4);
}

}  // namespace
}  // namespace qz::control::test
