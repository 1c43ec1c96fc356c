// The settings dialog's rules without its windows: the source combo box
// (automatic, missing and empty entries, the saved one by uuid or name),
// the cameras' check boxes and what counts of them, the Save rule, the
// settings an accepted dialog leaves (also when the output started or
// stopped while it was open) and the status line.
#include "obs-plugin/core/settings_dialog_model.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace {

// Keys with arguments get a text; any other key is its own text.
std::string text(const char* key) {
    static const std::map<std::string, std::string> texts{
        {"Output.Missing", "%1 (missing)"},     {"Settings.TargetDisabled", "%1 (disabled)"},
        {"Button.Start", "Start (%1)"},         {"Button.Stop", "Stop (%1)"},
        {"Button.Occupied", "In use: %1"},      {"Status.Running", "Running %1 to %2"},
        {"Status.Stopped", "Stopped, %1 to %2"}};
    // Returning the key itself lets the tests compare against key names and so see which text was
    // asked for, without depending on any locale's wording.
    const auto it = texts.find(key);
    return it == texts.end() ? key : it->second;
}

// The two entries named "Cam" differ only by uuid, so a lookup by name could not tell them apart.
// "A" is the only scene.
const std::vector<OutputSourceChoice> kSources{
    {"A", "uuid-a", true}, {"Cam", "uuid-cam-1", false}, {"Cam", "uuid-cam-2", false}, {"Face", "uuid-face", false}};

std::vector<std::string> texts_of(const SourceList& list) {
    std::vector<std::string> out;
    for (const SourceItem& item : list.items) out.push_back(item.text);
    return out;
}

// One row of the source list table: the inputs of source_list() followed by what the list must
// hold.
struct SourceCase {
    const char* name;
    std::vector<OutputSourceChoice> choices;
    OutputType type;
    OutputSelection saved;
    std::vector<std::string> items;
    size_t current;
    bool visible;
    bool missing;  // the current item
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure
// instead of the raw bytes of the struct. It has to stay in the same namespace as SourceCase.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class SourceCombo : public ::testing::TestWithParam<SourceCase> {};

// Fills the list unlocked and compares it with the row, then fills it once more locked, where no
// type may leave it enabled.
TEST_P(SourceCombo, IsFilledForTheType) {
    const SourceCase& c = GetParam();
    const SourceList list = source_list(c.choices, c.type, c.saved, false, text);
    EXPECT_EQ(texts_of(list), c.items);
    EXPECT_EQ(list.current, c.current);
    EXPECT_EQ(list.visible, c.visible);
    // Unlocked, the list can be used exactly when it is visible, so the table needs no column of
    // its own for this.
    EXPECT_EQ(list.enabled, c.visible);
    // Must be an ASSERT, since the next line indexes with `current` and would read past the end
    // otherwise.
    ASSERT_LT(list.current, list.items.size());
    EXPECT_EQ(list.items[list.current].missing, c.missing);
    EXPECT_FALSE(source_list(c.choices, c.type, c.saved, true, text).enabled) << "locked";
}

// The lambda at the end turns each row's name into part of the test name, so the names must be
// unique and made of letters, digits and underscores only. The rows go from the automatic entries
// through lookup by uuid and by name to the missing and empty entries.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceCombo,
    ::testing::Values(
        SourceCase{"program", kSources, OutputType::Program, {}, {"Output.ProgramAutomatic"}, 0, false, false},
        SourceCase{"preview", kSources, OutputType::Preview, {}, {"Output.PreviewAutomatic"}, 0, false, false},
        SourceCase{"scenes_only", kSources, OutputType::Scene, {}, {"A"}, 0, true, false},
        SourceCase{"every_source", kSources, OutputType::Source, {}, {"A", "Cam", "Cam", "Face"}, 0, true, false},
        SourceCase{"saved_found_by_uuid_among_names_alike",
                   kSources,
                   OutputType::Source,
                   {OutputType::Source, "uuid-cam-2", "Cam"},
                   {"A", "Cam", "Cam", "Face"},
                   2,
                   true,
                   false},
        SourceCase{"saved_found_by_name_without_uuid",
                   kSources,
                   OutputType::Source,
                   {OutputType::Source, "", "Face"},
                   {"A", "Cam", "Cam", "Face"},
                   3,
                   true,
                   false},
        SourceCase{"uuid_wins_over_the_name",
                   kSources,
                   OutputType::Source,
                   {OutputType::Source, "uuid-gone", "Face"},
                   {"A", "Cam", "Cam", "Face", "Face (missing)"},
                   4,
                   true,
                   true},
        SourceCase{"saved_scene_missing",
                   kSources,
                   OutputType::Scene,
                   {OutputType::Scene, "uuid-c", "C"},
                   {"A", "C (missing)"},
                   1,
                   true,
                   true},
        SourceCase{"saved_of_another_type_is_not_looked_for",
                   kSources,
                   OutputType::Scene,
                   {OutputType::Source, "uuid-c", "C"},
                   {"A"},
                   0,
                   true,
                   false},
        SourceCase{
            "no_scene_at_all", {{"Face", "uuid-face", false}}, OutputType::Scene, {}, {"Output.Empty"}, 0, true, false},
        SourceCase{"missing_instead_of_empty",
                   {},
                   OutputType::Scene,
                   {OutputType::Scene, "", "C"},
                   {"C (missing)"},
                   0,
                   true,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// Three sources and two scenes give four entries, since uuid 3 is in both lists. Before sorting
// the uuids stand as 2, 1, 3, 4; the case-blind order turns them into 1, 4, 2, 3.
TEST(SourceChoices, ScenesJoinOnceAndAllAreOrderedByName) {
    const std::vector<OutputSourceChoice> sources{{"b", "2", false}, {"A", "1", false}, {"B", "3", false}};
    // Both scenes come in with the flag unset, so the checks below prove that the merge sets it on
    // the scene it adds and leaves the listed source alone.
    const std::vector<OutputSourceChoice> scenes{{"a", "4", false}, {"B", "3", false}};
    // Case-blind, as a locale's comparison is for these names.
    auto less = [](const std::string& x, const std::string& y) {
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                            [](char p, char q) { return std::tolower(p) < std::tolower(q); });
    };
    const std::vector<OutputSourceChoice> merged = merge_source_choices(sources, scenes, less);
    // Stops the test here on a wrong size, as the lines below index up to 3.
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0].uuid, "1");
    EXPECT_EQ(merged[1].uuid, "4");
    EXPECT_TRUE(merged[1].isScene) << "the front end's scenes are scenes";
    EXPECT_EQ(merged[2].uuid, "2") << "names alike keep their order";
    EXPECT_EQ(merged[3].uuid, "3");
    EXPECT_FALSE(merged[3].isScene) << "a source already listed keeps its own flag";
}

// Three cameras whose index equals their position. The middle one is unavailable, so bit 1 of a
// mask shows whether unavailable cameras are counted.
SettingsDialogModel::Choices choices() {
    return {
        kSources, {{0, "QZ RIVU", true}, {1, "QZ RIVU 2", false}, {2, "QZ RIVU 3", true}}, output_format_choices(text)};
}

PluginSettings settings(uint32_t mask, OutputType type = OutputType::Program) {
    PluginSettings s;
    // YUY2 is the second format, so a model that failed to find the saved transport would show
    // item 0 and be noticed.
    s.transport = Transport::YUY2;
    s.targetMask = mask;
    s.selection.type = type;
    return s;
}

// Mask 0x3 saves cameras 0 and 1. Camera 1 is unavailable: its box stays checked, but the mask
// that counts is 0x1.
TEST(SettingsDialog, CamerasShowWhatMayBeChosen) {
    SettingsDialogModel m(settings(0x3), false, choices(), text);
    ASSERT_EQ(m.target_count(), 3u);
    const TargetEntry first = m.target(0), disabled = m.target(1), third = m.target(2);
    EXPECT_EQ(first.text, "QZ RIVU");
    EXPECT_TRUE(first.enabled);
    EXPECT_TRUE(first.checked);
    EXPECT_EQ(first.tooltip, "QZ RIVU\nSettings.ReceiverHint");
    EXPECT_EQ(disabled.text, "QZ RIVU 2 (disabled)");
    EXPECT_FALSE(disabled.enabled);
    EXPECT_TRUE(disabled.checked) << "saved, but it does not count";
    EXPECT_EQ(disabled.tooltip, "QZ RIVU 2\nSettings.InstanceUnavailable");
    EXPECT_FALSE(third.checked);
    EXPECT_EQ(m.selected_mask(), 0x1u);

    m.check_target(1, false);
    EXPECT_TRUE(m.target(1).checked) << "a disabled camera cannot be toggled";
    // Adds bit 2 to bit 0, which makes 0x5; camera 1 still does not contribute.
    m.check_target(2, true);
    EXPECT_EQ(m.selected_mask(), 0x5u);
    EXPECT_EQ(m.targets_hint(), "Settings.TargetsHint");
    // With both available cameras unchecked, only the check on the unavailable one is left. It
    // counts for nothing, so the hint changes and Save is blocked.
    m.check_target(0, false);
    m.check_target(2, false);
    EXPECT_EQ(m.selected_mask(), 0u);
    EXPECT_EQ(m.targets_hint(), "Settings.TargetsEmpty");
    EXPECT_FALSE(m.save_enabled());
}

// First the locked state with its texts, then changes that must be ignored, then the unlock on the
// same model.
TEST(SettingsDialog, LockedWhileTheOutputRuns) {
    SettingsDialogModel m(settings(0x3, OutputType::Scene), true, choices(), text);
    EXPECT_EQ(m.selected_mask(), 0x3u) << "locked, every saved camera counts";
    EXPECT_FALSE(m.target(0).enabled);
    EXPECT_EQ(m.target(0).tooltip, "QZ RIVU\nSettings.StopBeforeInstance");
    EXPECT_EQ(m.source_hint(), "Settings.StopBeforeSource");
    EXPECT_FALSE(m.sources().enabled);
    EXPECT_EQ(m.transport_tooltip(), "Settings.StopBeforeTransport\nTransport.YUY2\nTransport.YUY2.Detail");
    // Locked, only auto start can be stored, so there is no choice that could make Save invalid.
    EXPECT_TRUE(m.save_enabled());
    // None of these three calls may have an effect: the type, the format item and the mask are
    // compared with their starting values below.
    m.choose_type(OutputType::Program);
    m.choose_transport(0);
    m.check_target(2, true);
    EXPECT_EQ(m.type(), OutputType::Scene);
    EXPECT_EQ(m.transport_item(), 1u);
    EXPECT_EQ(m.selected_mask(), 0x3u);

    m.set_locked(false);  // stopped while the dialog is open
    EXPECT_TRUE(m.sources().enabled);
    EXPECT_TRUE(m.target(0).enabled);
    // Unlocking makes availability matter again, so camera 1 drops out and 0x3 becomes 0x1
    // although no box was touched.
    EXPECT_EQ(m.selected_mask(), 0x1u);
    EXPECT_EQ(m.source_hint(), "Settings.SourceHint");
    EXPECT_EQ(m.transport_tooltip(), "Transport.YUY2\nTransport.YUY2.Detail");
}

// One row of the Save table. `type` is what the user chooses in the dialog and `saved` is what was
// stored before; the two may differ.
struct SaveCase {
    const char* name;
    OutputType type;
    OutputSelection saved;
    uint32_t mask;
    bool enabled;
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveRule : public ::testing::TestWithParam<SaveCase> {};

// Builds the model from the saved selection and then chooses the row's type. Where the two types
// are equal, choose_type() returns at once and the list made by the constructor is what gets
// judged.
TEST_P(SaveRule, Holds) {
    const SaveCase& c = GetParam();
    PluginSettings s = settings(c.mask);
    s.selection = c.saved;
    SettingsDialogModel m(s, false, choices(), text);
    m.choose_type(c.type);
    EXPECT_EQ(m.save_enabled(), c.enabled);
    // A fresh locked model, without the type change, so that even the rows with no usable camera
    // or a missing source must allow Save.
    EXPECT_TRUE(SettingsDialogModel(s, true, choices(), text).save_enabled()) << "always while locked";
}

// Mask 2 names only the unavailable camera and so equals no camera at all. In the last row the
// missing source belongs to another type; after the change to Scene the first scene, "A", is
// current and Save is allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveRule,
    ::testing::Values(
        SaveCase{"program", OutputType::Program, {}, 1, true}, SaveCase{"preview", OutputType::Preview, {}, 1, true},
        SaveCase{"no_camera", OutputType::Program, {}, 0, false},
        SaveCase{"only_a_disabled_camera", OutputType::Program, {}, 2, false},
        SaveCase{"a_scene", OutputType::Scene, {}, 1, true},
        SaveCase{"missing_source", OutputType::Source, {OutputType::Source, "uuid-x", "X"}, 1, false},
        SaveCase{"missing_then_the_type_changes", OutputType::Scene, {OutputType::Source, "uuid-x", "X"}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The only source is not a scene, so the Scene list falls back to the empty text, whose entry has
// no uuid and blocks Save. Changing to Source lists "Face" as the current entry and lifts the
// block without a further choice.
TEST(SettingsDialog, EmptySceneListBlocksSave) {
    SettingsDialogModel::Choices c = choices();
    c.sources = {{"Face", "uuid-face", false}};
    SettingsDialogModel m(settings(1), false, c, text);
    m.choose_type(OutputType::Scene);
    EXPECT_EQ(m.sources().items.front().text, "Output.Empty");
    EXPECT_FALSE(m.save_enabled());
    m.choose_type(OutputType::Source);
    EXPECT_TRUE(m.save_enabled());
}

// Covers the two ways accepted() holds changes back, by its `active_now` argument and by the
// model's own lock, after a plain save that stores everything.
TEST(SettingsDialog, AcceptedKeepsTheChoicesOnlyWhileTheOutputIsStopped) {
    PluginSettings current = settings(0x1);
    SettingsDialogModel m(current, false, choices(), text);
    m.choose_type(OutputType::Source);
    // Entry 2 is the second "Cam", so the stored uuid shows that the position was used and not the
    // name.
    m.choose_source(2);
    m.choose_transport(2);
    m.check_target(2, true);
    m.set_auto_start(true);

    const PluginSettings saved = m.accepted(current, false);
    EXPECT_EQ(saved.transport, Transport::RGB32);
    // Camera 0 was saved and camera 2 was checked above: 0x1 and 0x4 give 0x5.
    EXPECT_EQ(saved.targetMask, 0x5u);
    EXPECT_TRUE(saved.autoStart);
    EXPECT_EQ(saved.selection.type, OutputType::Source);
    EXPECT_EQ(saved.selection.sourceUuid, "uuid-cam-2");
    EXPECT_EQ(saved.selection.sourceName, "Cam");

    // Started meanwhile (a hotkey), and the dialog did not see it yet.
    const PluginSettings started = m.accepted(current, true);
    // These are the values of `current`, not those chosen in the dialog; only auto start comes
    // from the model.
    EXPECT_EQ(started.transport, Transport::YUY2);
    EXPECT_EQ(started.targetMask, 0x1u);
    EXPECT_EQ(started.selection.type, OutputType::Program);
    EXPECT_TRUE(started.autoStart);

    // Locked when shown, stopped before Save was pressed: the locked
    // controls' values are not the user's choices.
    PluginSettings running = settings(0x3);
    SettingsDialogModel locked(running, true, choices(), text);
    locked.set_auto_start(true);
    const PluginSettings kept = locked.accepted(running, false);
    // Camera 1 is unavailable, so the mask computed for an unlocked dialog would be 0x1. Keeping
    // 0x3 shows that the stored mask was passed through.
    EXPECT_EQ(kept.targetMask, 0x3u);
    EXPECT_TRUE(kept.autoStart);

    // The stored selection has a uuid and a name; after a change to Program neither may remain in
    // the result.
    current.selection = {OutputType::Source, "uuid-face", "Face"};
    SettingsDialogModel program(current, false, choices(), text);
    program.choose_type(OutputType::Program);
    const PluginSettings p = program.accepted(current, false);
    EXPECT_EQ(p.selection.sourceUuid, "");
    EXPECT_EQ(p.selection.sourceName, "");
}

// Steps one state through stopped, occupied and running. The flags add up on the way, so the last
// step has both `occupied` and `active` set.
TEST(ControlStatus, SaysWhatTheOutputDoes) {
    OutputState s{false, false, Transport::NV12, "", "", "QZ RIVU, QZ RIVU 2"};
    ControlStatus c = control_status(s, text);
    EXPECT_EQ(c.status, "Stopped, NV12 to QZ RIVU, QZ RIVU 2");
    EXPECT_EQ(c.statusTip, "QZ RIVU, QZ RIVU 2");
    EXPECT_EQ(c.button, "Start (NV12)");

    // Only the status and its tooltip change; the button still offers a start with the saved
    // format.
    s.occupied = true;
    s.busyNames = "QZ RIVU 2";
    s.occupiedText = "local media plays into QZ RIVU 2";
    c = control_status(s, text);
    EXPECT_EQ(c.status, "In use: QZ RIVU 2");
    EXPECT_EQ(c.statusTip, "local media plays into QZ RIVU 2");
    EXPECT_EQ(c.button, "Start (NV12)");

    // `occupied` is still true here, so this checks that running takes precedence over it.
    s.active = true;
    s.transport = Transport::RGB32;
    c = control_status(s, text);
    EXPECT_EQ(c.status, "Running RGB32 to QZ RIVU, QZ RIVU 2");
    EXPECT_EQ(c.button, "Stop (RGB32)");
}

}  // namespace
