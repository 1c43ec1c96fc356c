// Reading the plug-in's stored settings: transport compared exactly, the
// target mask cut to the camera count, the legacy one-based "instance",
// the output type clamped.
#include "obs-plugin/core/plugin_settings.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One table row: the stored input and camera count, then the three results expected from them. The
// name also becomes part of the test's name.
struct Case {
    const char* name;
    StoredSettings stored;
    uint32_t count;
    Transport transport;
    uint32_t mask;
    OutputType type;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Builds a stored object with the given keys and leaves the others at their defaults. A nullopt
// mask means the user stored none, which is what sends the rule to the legacy instance; the
// default instance 0 reads as missing.
StoredSettings with(std::string transport, std::optional<int64_t> mask, int64_t instance = 0, int64_t type = 0) {
    StoredSettings s;
    s.transport = std::move(transport);
    s.targetMask = mask;
    s.instance = instance;
    s.outputType = type;
    return s;
}

class SettingsRead : public ::testing::TestWithParam<Case> {};

// Runs once per table row through the whole reader, so the transport, mask and type rules are
// tested together as a caller meets them.
TEST_P(SettingsRead, FollowsTheRules) {
    const Case& c = GetParam();
    const PluginSettings s = read_plugin_settings(c.stored, c.count);
    EXPECT_EQ(s.transport, c.transport);
    EXPECT_EQ(s.targetMask, c.mask);
    EXPECT_EQ(s.selection.type, c.type);
}

// The lambda at the end names each test after its row, so row names must be unique and use only
// letters, digits and underscores. In mask_above_32_bits three cameras give the cut 7, which drops
// bit 40 and leaves 2. In the legacy rows an instance beyond the count yields mask 1, the first
// camera.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRead,
    ::testing::Values(
        Case{"no_file", StoredSettings{}, 1, Transport::NV12, 1, OutputType::Program},
        Case{"upper_case_transport_is_nv12", with("YUY2", 1), 4, Transport::NV12, 1, OutputType::Program},
        Case{"yuy2", with("yuy2", 1), 4, Transport::YUY2, 1, OutputType::Program},
        Case{"rgb32", with("rgb32", 1), 4, Transport::RGB32, 1, OutputType::Program},
        Case{"nv12_with_blank", with("nv12 ", 1), 4, Transport::NV12, 1, OutputType::Program},
        Case{"mask_negative_is_empty", with("nv12", -1), 4, Transport::NV12, 0, OutputType::Program},
        Case{"mask_cut_to_two_cameras", with("nv12", 255), 2, Transport::NV12, 3, OutputType::Program},
        Case{"mask_cut_to_four_cameras", with("nv12", 255), 4, Transport::NV12, 15, OutputType::Program},
        Case{"mask_zero_stays_zero", with("nv12", 0), 4, Transport::NV12, 0, OutputType::Program},
        Case{"mask_above_32_bits", with("nv12", int64_t{1} << 40 | 2), 3, Transport::NV12, 2, OutputType::Program},
        Case{"legacy_instance_3_of_4", with("nv12", std::nullopt, 3), 4, Transport::NV12, 4, OutputType::Program},
        Case{"legacy_instance_beyond_count", with("nv12", std::nullopt, 5), 4, Transport::NV12, 1, OutputType::Program},
        Case{"legacy_instance_beyond_count_2", with("nv12", std::nullopt, 3), 2, Transport::NV12, 1,
             OutputType::Program},
        Case{"legacy_ignored_with_mask", with("nv12", 2, 3), 4, Transport::NV12, 2, OutputType::Program},
        Case{"output_type_9_is_source", with("", 1, 0, 9), 1, Transport::NV12, 1, OutputType::Source},
        Case{"output_type_minus_2_is_program", with("", 1, 0, -2), 1, Transport::NV12, 1, OutputType::Program},
        Case{"output_type_scene", with("", 1, 0, 2), 1, Transport::NV12, 1, OutputType::Scene}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transport, NamesAndFormats) {
    // What transport_text writes must read back as the same transport, or a stored choice would
    // turn into NV12.
    for (Transport t : {Transport::NV12, Transport::YUY2, Transport::RGB32})
        EXPECT_EQ(transport_from_text(transport_text(t)), t);
    EXPECT_EQ(session_format(Transport::NV12), qz::ChannelFormat::NV12);
    EXPECT_EQ(session_format(Transport::YUY2), qz::ChannelFormat::YUY2);
    EXPECT_EQ(session_format(Transport::RGB32), qz::ChannelFormat::RGB32);
    EXPECT_STREQ(transport_label(Transport::YUY2), "YUY2");
}

}  // namespace
