// One read-back for every camera of one OBS output: the plug-in's shared
// read-back blocks (written for RGB32 to two or more cameras, invalidated
// when the output stops) and the camera filter's read-back groups behind
// them (one process reads back for all, the others follow; the group's
// reader is replaced when its process dies; a hostile block harms no
// receiver). The stand-in OBS stamps its program's frames with their frame
// number, which the capture tool reads from every RGB32 sample.
#include "channel/object_names.h"
#include "channel/shared_readback_block.h"
#include "channel/win32/named_objects.h"
#include "filter/log/log_location.h"
#include "obs-plugin/tests/obs_plugin_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <random>
#include <set>
#include <sstream>

namespace {

using namespace obs_plugin_tests;

constexpr char kCamerasOneAndTwo[] = R"({"transport":"rgb32","target_mask":3,"auto_start":true})";

// What the filter log got since the object was made (every capture process
// appends to the one file).
class FilterLogTail {
public:
    FilterLogTail() {
        wchar_t base[MAX_PATH] = {};
        GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
        if (const auto loc = qz::filter_log_location<wchar_t>(base)) path_ = loc->file;
        start_ = read_file(path_).size();
    }
    std::string text() const {
        const std::string all = read_file(path_);
        return all.size() > start_ ? all.substr(start_) : std::string();
    }
    // The pid of the newest line that holds `what`, or 0.
    uint32_t pid_of_last(const std::string& what) const {
        const std::string t = text();
        const size_t at = t.rfind(what);
        if (at == std::string::npos) return 0;
        const size_t newline = t.rfind('\n', at);
        const size_t begin = newline == std::string::npos ? 0 : newline + 1;
        const std::string l = t.substr(begin, at - begin);
        std::smatch m;
        return std::regex_search(l, m, std::regex(R"(pid=(\d+))")) ? std::stoul(m[1]) : 0;
    }

private:
    std::wstring path_;
    size_t start_ = 0;
};

// The capture tool's "stamps:" line.
struct StampLine {
    bool found = false;
    unsigned long long samples = 0, stamped = 0, fresh = 0, missed = 0, gap = 0;
};

StampLine parse_stamps(const std::string& out) {
    StampLine s;
    std::smatch m;
    if (!std::regex_search(
            out, m, std::regex(R"(stamps: (\d+) samples, (\d+) stamped, (\d+) new, (\d+) missed, longest gap (\d+))")))
        return s;
    s = {true, std::stoull(m[1]), std::stoull(m[2]), std::stoull(m[3]), std::stoull(m[4]), std::stoull(m[5])};
    return s;
}

std::vector<uint32_t> read_stamps(const std::wstring& path) {
    std::istringstream in(read_file(path));
    std::vector<uint32_t> out;
    for (uint32_t n; in >> n;) out.push_back(n);
    return out;
}

// A copy of camera `index`'s block, when its mapping exists.
struct BlockView {
    qz::UniqueHandle mapping;
    qz::MappedView view;
    static BlockView open(uint32_t index, DWORD access = FILE_MAP_READ) {
        BlockView b;
        b.mapping = qz::open_named_mapping(qz::shared_readback_block_name(index), access).handle;
        if (b.mapping) b.view = qz::map_view(b.mapping.get(), access, qz::kReadbackBlockSize);
        return b;
    }
    bool valid() const { return static_cast<bool>(view); }
    qz::SharedReadbackBlock copy() const {
        qz::SharedReadbackBlock b{};
        std::memcpy(&b, view.get(), sizeof b);
        return b;
    }
    qz::SharedReadbackBlock* block() const { return view.as<qz::SharedReadbackBlock>(); }
};

class ObsPluginGroups : public ObsPlugin {
protected:
    void SetUp() override {
        ObsPlugin::SetUp();
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k),
                  ERROR_SUCCESS);
        set_dword(k, L"InstanceCount", 4);
        set_dword(k, L"EnabledMask", 0xF);
        set_dword(k, L"VisibleMask", 0xF);
        RegCloseKey(k);
    }

    std::wstring stamp_file(const char* name) { return scratch_file(L"obs_plugin_groups_", name, L".txt"); }
    // RGB32 at 1280x720 from `device`, counting the program's stamps.
    static ChildProcess capture_stamps(const wchar_t* device, double seconds, const std::wstring& file) {
        return ChildProcess::spawn(L"qz-capture.exe",
                                   {L"--device", device, L"--format", L"RGB32", L"--size", L"1280x720", L"--fps", L"30",
                                    L"--seconds", std::to_wstring(seconds), L"--stamps", L"--stamp-file", file},
                                   true);
    }
    static qz::ChannelHeader rgb32_header(uint32_t index) {
        const auto m = qz::ChannelHeaderMapping::open(1, index, qz::ChannelHeaderMapping::Access::ReadOnly);
        return m.valid() ? qz::copy_channel_header(m.view()) : qz::ChannelHeader{};
    }
};

// RGB32 to cameras 1 and 4: a block beside each one's RGB32 header, one
// group, each block with its own header's epoch; none for cameras 2 and 3.
// The stop invalidates them (magic 0, two sequence steps, even), and a
// later session to one camera leaves them so.
TEST_F(ObsPluginGroups, RgbToCamerasOneAndFourAnnouncesOneGroupUntilTheStop) {
    ChildProcess host = start_host(R"({"transport":"rgb32","target_mask":9,"auto_start":true})", 6,
                                   {L"--at", L"2", L"hotkey:QZRivuOutput.Stop"});
    ASSERT_TRUE(wait_for_line(host, "Started transport=rgb32 target-mask=0x9", 20000)) << host.read_stdout();
    BlockView blocks[2] = {BlockView::open(0), BlockView::open(3)};
    qz::SharedReadbackBlock started[2];
    for (int k = 0; k < 2; ++k) {
        const uint32_t index = k == 0 ? 0 : 3;
        ASSERT_TRUE(blocks[k].valid()) << "camera " << index + 1;
        started[k] = blocks[k].copy();
        const qz::SharedReadbackBlock& b = started[k];
        EXPECT_EQ(b.sequence % 2, 0u);
        EXPECT_EQ(b.magic, qz::kReadbackBlockMagic);
        EXPECT_EQ(b.producerPid, host.pid());
        EXPECT_EQ(b.targetMask, 0x9u);
        EXPECT_NE(b.groupKey, 0);
        EXPECT_EQ(b.epochQpc, rgb32_header(index).epochQpc) << "camera " << index + 1;
    }
    EXPECT_EQ(started[0].groupKey, started[1].groupKey);
    EXPECT_NE(started[0].epochQpc, 0);
    for (uint32_t index : {1u, 2u}) EXPECT_FALSE(BlockView::open(index).valid()) << "camera " << index + 1;

    ASSERT_TRUE(wait_for_line(host, "Stopped transport=rgb32", 10000)) << host.read_stdout();
    for (int k = 0; k < 2; ++k) {
        const qz::SharedReadbackBlock b = blocks[k].copy();
        EXPECT_EQ(b.magic, 0u);
        EXPECT_EQ(b.sequence, started[k].sequence + 2);
    }
    finish(host);

    ChildProcess one = start_host(R"({"transport":"rgb32","target_mask":1,"auto_start":true})", 2);
    ASSERT_TRUE(wait_for_line(one, "Started transport=rgb32 target-mask=0x1", 20000)) << one.read_stdout();
    EXPECT_EQ(blocks[0].copy().magic, 0u) << "one camera: no group";
    EXPECT_EQ(blocks[0].copy().sequence, started[0].sequence + 2);
    finish(one);
}

// No group: one camera, or a format other than RGB32.
struct NoGroupCase {
    const char* name;
    const char* json;
};
void PrintTo(const NoGroupCase& c, std::ostream* os) { *os << c.name; }

class ObsPluginNoGroup : public ObsPluginGroups, public ::testing::WithParamInterface<NoGroupCase> {};

TEST_P(ObsPluginNoGroup, WritesNoBlock) {
    ChildProcess host = start_host(GetParam().json, 3);
    ASSERT_TRUE(wait_for_line(host, "Started transport=", 20000)) << host.read_stdout();
    for (uint32_t index = 0; index < 4; ++index) EXPECT_FALSE(BlockView::open(index).valid()) << "camera " << index + 1;
    finish(host);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ObsPluginNoGroup,
    ::testing::Values(NoGroupCase{"rgb32_to_one_camera", R"({"transport":"rgb32","target_mask":1,"auto_start":true})"},
                      NoGroupCase{"nv12_to_two_cameras", R"({"transport":"nv12","target_mask":9,"auto_start":true})"},
                      NoGroupCase{"yuy2_to_two_cameras", R"({"transport":"yuy2","target_mask":9,"auto_start":true})"}),
    [](const auto& info) { return std::string(info.param.name); });

// RGB32 to cameras 1 and 2, one capture on each: one process reads back
// (one group owner, one texture opened), both get the same frames from the
// group's relay, the other camera's header is Live without a texture and
// the plug-in says it follows.
TEST_F(ObsPluginGroups, OneProcessReadsBackForBothCameras) {
    const FilterLogTail log;
    ChildProcess host = start_host(kCamerasOneAndTwo, 14, {L"--stamp"});
    ASSERT_TRUE(wait_for_line(host, "Started transport=rgb32 target-mask=0x3", 20000)) << host.read_stdout();
    const std::wstring files[2] = {stamp_file("both_1"), stamp_file("both_2")};
    ChildProcess first = capture_stamps(L"QZ RIVU", 8, files[0]);
    ChildProcess second = capture_stamps(L"QZ RIVU 2", 8, files[1]);
    ASSERT_TRUE(testkit::wait_until([&] { return log.pid_of_last("SHARED_READBACK_OWNER") != 0; }, 20000))
        << log.text();
    const uint32_t owner = log.pid_of_last("SHARED_READBACK_OWNER");
    const uint32_t follower = owner == first.pid() ? 1 : 0;  // the other capture's camera index
    ASSERT_TRUE(owner == first.pid() || owner == second.pid()) << log.text();
    ASSERT_TRUE(testkit::wait_until([&] { return rgb32_header(follower).serial > 30; }, 10000));
    const qz::ChannelHeader h = rgb32_header(follower);
    EXPECT_EQ(h.state, static_cast<int32_t>(qz::ChannelState::Live));
    EXPECT_EQ(h.sharedHandle, 0u) << "a follower's camera gets no texture";
    EXPECT_EQ(h.consumers, 1) << "its receiver is still shown to the producer";
    EXPECT_NE(rgb32_header(1 - follower).sharedHandle, 0u);
    // Three seconds of frames with both receiving; the log is taken before
    // either capture ends (the other one then becomes the reader).
    ASSERT_TRUE(testkit::wait_until([&] { return rgb32_header(follower).serial > 90; }, 10000));
    const std::string filter = log.text();

    const std::string outs[2] = {finish(first), finish(second)};
    const std::string plugin = finish(host);
    EXPECT_EQ(count_of(filter, "SHARED_READBACK_OWNER"), 1u) << filter;
    EXPECT_EQ(count_of(filter, "Opened QZ RIVU shared RGB texture"), 1u) << filter;
    EXPECT_EQ(count_of(filter, "OpenSharedResource"), 0u) << filter;
    EXPECT_EQ(count_of(plugin, "event=shared-readback-follower"), 1u) << plugin;
    EXPECT_NE(plugin.find("instance=" + std::to_string(follower + 1) + " event=shared-readback-follower"),
              std::string::npos)
        << plugin;

    // The same frames: within the stretch both saw, the one that saw fewer
    // (a loaded machine slows one capture more than the other) saw nearly
    // only frames the other saw too.
    std::vector<uint32_t> stamps[2];
    for (int k = 0; k < 2; ++k) {
        const StampLine s = parse_stamps(outs[k]);
        ASSERT_TRUE(s.found) << outs[k];
        EXPECT_EQ(s.stamped, s.samples) << "every sample is a program frame\n" << outs[k];
        stamps[k] = read_stamps(files[k]);
        ASSERT_GT(stamps[k].size(), 30u) << outs[k];
    }
    const uint32_t from = std::max(stamps[0].front(), stamps[1].front()) + 15;
    const uint32_t to = std::min(stamps[0].back(), stamps[1].back()) - 15;
    ASSERT_LT(from + 30, to);
    std::set<uint32_t> seen[2];
    for (int k = 0; k < 2; ++k)
        for (uint32_t n : stamps[k])
            if (n >= from && n <= to) seen[k].insert(n);
    std::vector<uint32_t> common;
    std::set_intersection(seen[0].begin(), seen[0].end(), seen[1].begin(), seen[1].end(), std::back_inserter(common));
    printf("[ figure ] frames %u..%u: %zu and %zu new frames, %zu in common\n", from, to, seen[0].size(),
           seen[1].size(), common.size());
    const size_t fewer = std::min(seen[0].size(), seen[1].size());
    EXPECT_GE(fewer, 15u);
    EXPECT_GE(common.size() * 10, fewer * 9);
}

// The group's reader dies: the other camera's process becomes the reader
// within a second, its capture keeps the last frame meanwhile (never the
// standby picture) and then gets new frames again.
TEST_F(ObsPluginGroups, TheOtherProcessTakesOverWhenTheReaderDies) {
    const FilterLogTail log;
    ChildProcess host = start_host(kCamerasOneAndTwo, 20, {L"--stamp"});
    ASSERT_TRUE(wait_for_line(host, "Started transport=rgb32 target-mask=0x3", 20000)) << host.read_stdout();
    const std::wstring files[2] = {stamp_file("kill_1"), stamp_file("kill_2")};
    ChildProcess captures[2] = {capture_stamps(L"QZ RIVU", 12, files[0]), capture_stamps(L"QZ RIVU 2", 12, files[1])};
    ASSERT_TRUE(testkit::wait_until([&] { return log.pid_of_last("SHARED_READBACK_OWNER") != 0; }, 20000))
        << log.text();
    const uint32_t owner = log.pid_of_last("SHARED_READBACK_OWNER");
    ChildProcess& reader = owner == captures[0].pid() ? captures[0] : captures[1];
    ChildProcess& survivor = owner == captures[0].pid() ? captures[1] : captures[0];
    ASSERT_EQ(reader.pid(), owner) << log.text();
    Sleep(3000);  // frames flow through the group's relay

    const ULONGLONG killed = GetTickCount64();
    reader.kill();
    ASSERT_TRUE(testkit::wait_until([&] { return log.pid_of_last("SHARED_READBACK_OWNER") == survivor.pid(); }, 1000))
        << log.text();
    const ULONGLONG tookOver = GetTickCount64() - killed;
    const std::string out = finish(survivor);
    const std::string filter = log.text();
    const StampLine s = parse_stamps(out);
    ASSERT_TRUE(s.found) << out;
    const std::vector<uint32_t> stamps = read_stamps(files[&survivor == &captures[0] ? 0 : 1]);
    ASSERT_FALSE(stamps.empty()) << out;
    printf(
        "[ figure ] reader killed: new group owner after %llu ms; the survivor's longest gap %llu frames "
        "(%llu ms at 30 fps), %llu of %llu samples new\n",
        tookOver, s.gap, s.gap * 1000 / 30, s.fresh, s.samples);
    EXPECT_EQ(s.stamped, s.samples) << "the last frame stays, never the standby picture\n" << out;
    EXPECT_LT(s.gap, 30u) << "frames again within a second\n" << out << filter;
    EXPECT_GT(s.fresh, 60u) << out;
    EXPECT_EQ(count_of(filter, "SHARED_READBACK_OWNER"), 2u) << filter;
    finish(host);
}

// Someone writes the blocks while two cameras receive: random bytes, a
// sequence left odd, consistent blocks that name other groups. No receiver
// fails; frames keep coming, through the group or camera by camera.
TEST_F(ObsPluginGroups, AHostileBlockWriterHarmsNoReceiver) {
    ChildProcess host = start_host(kCamerasOneAndTwo, 16, {L"--stamp"});
    ASSERT_TRUE(wait_for_line(host, "Started transport=rgb32 target-mask=0x3", 20000)) << host.read_stdout();
    const std::wstring files[2] = {stamp_file("hostile_1"), stamp_file("hostile_2")};
    ChildProcess captures[2] = {capture_stamps(L"QZ RIVU", 10, files[0]), capture_stamps(L"QZ RIVU 2", 10, files[1])};
    BlockView blocks[2] = {BlockView::open(0, FILE_MAP_ALL_ACCESS), BlockView::open(1, FILE_MAP_ALL_ACCESS)};
    ASSERT_TRUE(blocks[0].valid() && blocks[1].valid());
    const qz::SharedReadbackBlock genuine = blocks[0].copy();
    Sleep(2000);
    std::mt19937 rng(33);
    const ULONGLONG end = GetTickCount64() + 5000;
    for (uint64_t round = 0; GetTickCount64() < end; ++round) {
        qz::SharedReadbackBlock& b = *blocks[round % 2].block();
        switch (round % 5) {
            case 0: {  // random bytes
                uint8_t bytes[qz::kReadbackBlockSize];
                for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(rng());
                std::memcpy(&b, bytes, sizeof bytes);
                break;
            }
            case 1:  // a writer that stopped half-way
                qz::shared_exchange(b.sequence, b.sequence | 1u);
                break;
            case 2:  // another group of this producer, with any mask
                qz::write_readback_block(b, {genuine.producerPid, static_cast<uint32_t>(rng() & 0x1F),
                                             static_cast<int64_t>(rng()) - 1000, genuine.epochQpc});
                break;
            case 3:  // the genuine block, with a torn sequence around it
                qz::write_readback_block(b,
                                         {genuine.producerPid, genuine.targetMask, genuine.groupKey, genuine.epochQpc});
                b.sequence += 1;
                break;
            default:  // the genuine block
                qz::write_readback_block(b,
                                         {genuine.producerPid, genuine.targetMask, genuine.groupKey, genuine.epochQpc});
        }
        Sleep(round % 3);
    }
    for (BlockView& b : blocks)
        qz::write_readback_block(*b.block(),
                                 {genuine.producerPid, genuine.targetMask, genuine.groupKey, genuine.epochQpc});
    for (int k = 0; k < 2; ++k) {
        const std::string out = finish(captures[k]);
        EXPECT_EQ(captures[k].exit_code(), 0u) << out;
        const StampLine s = parse_stamps(out);
        ASSERT_TRUE(s.found) << out;
        printf("[ figure ] camera %d under a hostile block: %llu new of %llu samples, longest gap %llu frames\n", k + 1,
               s.fresh, s.samples, s.gap);
        EXPECT_GT(s.fresh, 10u) << out;
        const std::vector<uint32_t> stamps = read_stamps(files[k]);
        ASSERT_FALSE(stamps.empty());
        EXPECT_GT(*std::max_element(stamps.begin(), stamps.end()), stamps.front() + 200) << "still new frames";
    }
    const std::string plugin = finish(host);
    EXPECT_EQ(host.exit_code(), 0u) << plugin;
}

}  // namespace
