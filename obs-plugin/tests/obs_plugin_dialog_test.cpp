// The settings dialog in the stand-in OBS: opened from the Tools menu over
// OBS's main window, driven by control id through the host's standard
// input, read back from the stand-in's description of every control and
// kept as screenshots in the build folder (dialog-screenshots\). Its
// states, Save and settings.json, the status line following another
// producer, Start and Stop from the dialog and from the hotkeys, and the
// Chinese texts.
#include "channel/liveness.h"
#include "channel/object_names.h"
#include "channel/win32/win_handle.h"
#include "obs-plugin/tests/obs_plugin_fixture.h"
#include "obs-plugin/ui/settings_control_ids.h"
#include "testkit/child_process.h"
#include "testkit/wait_until.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace obs_plugin_tests;
using Id = SettingsControlId;

// One control as the stand-in describes it.
struct Control {
    bool enabled = false;
    bool visible = false;
    int checked = -1;
    std::string text, items, tip;
    int current = -1;
};

std::string unquote(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            out += s[i] == 'n' ? '\n' : s[i];
        } else {
            out += s[i];
        }
    }
    return out;
}

std::wstring screenshot_dir() {
    const std::wstring dir = testkit::executable_dir() + L"..\\dialog-screenshots\\";
    SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
    return dir;
}

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class ObsPluginDialog : public ObsPlugin {
protected:
    void set_cameras(DWORD enabled_mask) {
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k),
                  ERROR_SUCCESS);
        set_dword(k, L"EnabledMask", enabled_mask);
        RegCloseKey(k);
    }

    // The host, told its actions on standard input.
    ChildProcess start(const std::string& settings, std::vector<std::wstring> extra = {}) {
        std::vector<std::wstring> args{L"--settings", settings_file(settings), L"--seconds", L"60", L"--stdin-actions"};
        args.insert(args.end(), extra.begin(), extra.end());
        return ChildProcess::spawn(host_path(), args, true, true);
    }

    // Runs `action` in the host and waits until it was taken.
    static void act(ChildProcess& host, const std::string& action) {
        const size_t before = count_of(host.read_stdout(), "[qz-obs-host] action " + action + " ");
        ASSERT_TRUE(host.write_stdin(action + "\n"));
        ASSERT_TRUE(wait_for_count(host, "[qz-obs-host] action " + action + " ", before + 1));
    }

    static bool wait_for_count(ChildProcess& host, const std::string& text, size_t n, DWORD ms = 20000) {
        return testkit::wait_until([&] { return count_of(host.read_stdout(), text) >= n; }, ms);
    }

    // The Tools-menu entry, then until the dialog shows.
    static void open_dialog(ChildProcess& host) {
        ASSERT_TRUE(wait_for_line(host, "consumer startup enabled", 20000)) << host.read_stdout();
        act(host, "tools:1");
        wait_for_dialog(host);
    }

    static void wait_for_dialog(ChildProcess& host) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const std::string out = host.read_stdout();
            const size_t shown = count_of(out, "[frontend] dialog "), missing = count_of(out, "no dialog is open");
            act(host, "describe");
            ASSERT_TRUE(testkit::wait_until(
                [&] {
                    const std::string now = host.read_stdout();
                    return count_of(now, "[frontend] dialog ") > shown || count_of(now, "no dialog is open") > missing;
                },
                10000));
            if (count_of(host.read_stdout(), "[frontend] dialog ") > shown) return;
            Sleep(50);
        }
        FAIL() << "the dialog did not open\n" << host.read_stdout();
    }

    static void press(ChildProcess& host, int id) { act(host, "press:" + std::to_string(id)); }
    static void select(ChildProcess& host, int id, int index) {
        act(host, "select:" + std::to_string(id) + "=" + std::to_string(index));
    }

    // Every control of the open dialog, by id; "title" in `title`.
    static std::map<int, Control> describe(ChildProcess& host, std::string* title = nullptr) {
        const size_t before = count_of(host.read_stdout(), "[frontend] dialog ");
        std::map<int, Control> controls;
        act(host, "describe");
        // Cancel is the last control made.
        EXPECT_TRUE(wait_for_count(host, "[frontend] control 2 class=", before + 1)) << host.read_stdout();
        const std::string out = host.read_stdout();
        const size_t at = out.rfind("[frontend] dialog ");
        if (at == std::string::npos) return controls;
        std::istringstream lines(out.substr(at));
        const std::regex control(
            R"rx(\[frontend\] control (\d+) class=\S+ enabled=(\d) visible=(\d)(?: checked=(\d))? text="((?:[^"\\]|\\.)*)"(?: items="((?:[^"\\]|\\.)*)" current=(-?\d+))? tip="((?:[^"\\]|\\.)*)")rx");
        const std::regex dialog(R"rx(\[frontend\] dialog "((?:[^"\\]|\\.)*)")rx");
        std::smatch m;
        for (std::string line; std::getline(lines, line);) {
            if (title && std::regex_search(line, m, dialog)) *title = unquote(m[1]);
            if (!std::regex_search(line, m, control)) continue;
            Control& c = controls[std::stoi(m[1])];
            c.enabled = m[2] == "1";
            c.visible = m[3] == "1";
            if (m[4].matched) c.checked = std::stoi(m[4]);
            c.text = unquote(m[5]);
            c.items = unquote(m[6]);
            c.current = m[7].matched ? std::stoi(m[7]) : -1;
            c.tip = unquote(m[8]);
            if (m[1] == "2") break;
        }
        return controls;
    }

    static void screenshot(ChildProcess& host, const std::string& name) {
        const std::string path = narrow(screenshot_dir()) + name + ".png";
        DeleteFileA(path.c_str());
        const size_t before = count_of(host.read_stdout(), "[frontend] screenshot ");
        act(host, "screenshot:" + path);
        EXPECT_TRUE(wait_for_count(host, "[frontend] screenshot ", before + 1));
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path << "\n" << host.read_stdout();
    }

    // The plug-in's settings.json in the host's OBS configuration folder.
    static std::wstring settings_path() {
        PWSTR appdata = nullptr;
        std::wstring path;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appdata)))
            path = std::wstring(appdata) + L"\\obs-studio\\plugin_config\\qz-vcam-obs-brige\\settings.json";
        CoTaskMemFree(appdata);
        return path;
    }

    static std::string saved_settings(const wchar_t* extension = L"") {
        std::ifstream in((settings_path() + extension).c_str());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The host told to end: open dialogs cancelled, the module unloaded.
    static std::string end(ChildProcess& host) {
        EXPECT_TRUE(host.write_stdin("quit\n"));
        const std::string log = finish(host);
        EXPECT_NE(log.find("[qz-obs-host] module unloaded"), std::string::npos) << log;
        return log;
    }

    // settings.json once it says `what`.
    static nlohmann::json saved_when(const std::string& what) {
        std::string text;
        testkit::wait_until([&] { return (text = saved_settings()).find(what) != std::string::npos; }, 10000);
        return nlohmann::json::parse(text, nullptr, false);
    }
};

// The dialog's states as it opens, each kept as a screenshot.
struct DialogCase {
    const char* name;
    DWORD enabledMask;
    const char* settings;
    std::vector<std::string> before;  // host actions before the dialog opens
    bool locked;
    bool saveEnabled;
    const char* sourceItems;  // null: the source combo box is hidden
    const char* targetsHint;
    std::vector<std::pair<const char*, bool>> targets;  // text, enabled
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class ObsPluginDialogStates : public ObsPluginDialog, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(ObsPluginDialogStates, OpenAsSettingsAndCamerasSay) {
    const DialogCase& c = GetParam();
    set_cameras(c.enabledMask);
    ChildProcess host = start(c.settings);
    if (c.locked) ASSERT_TRUE(wait_for_line(host, "Started transport=", 20000)) << host.read_stdout();
    for (const std::string& a : c.before) act(host, a);
    open_dialog(host);
    std::string title;
    std::map<int, Control> d = describe(host, &title);
    screenshot(host, std::string("dialog_") + c.name);
    const std::string log = end(host);

    EXPECT_EQ(title, "QZ RIVU Virtual Camera") << log;
    EXPECT_EQ(d[Id::OutputType].items, "Program output|Preview|A scene|A source");
    EXPECT_EQ(d[Id::OutputType].enabled, !c.locked);
    EXPECT_EQ(d[Id::Transport].items, "NV12|YUY2|RGB32");
    EXPECT_EQ(d[Id::Transport].enabled, !c.locked);
    EXPECT_EQ(d[Id::Transport].tip.rfind("Stop the output to change the format.\nNV12\n", 0) == 0, c.locked)
        << d[Id::Transport].tip;
    EXPECT_EQ(d[Id::Source].visible, c.sourceItems != nullptr);
    if (c.sourceItems) EXPECT_EQ(d[Id::Source].items, c.sourceItems);
    EXPECT_EQ(d[Id::SourceHint].text,
              c.locked ? "Stop the output to change what it shows." : "The cameras show the chosen scene or source.");
    EXPECT_EQ(d[Id::Save].enabled, c.saveEnabled);
    EXPECT_TRUE(d[Id::AutoStart].enabled);
    EXPECT_EQ(d[Id::TargetsHint].text, c.targetsHint);
    for (size_t i = 0; i < c.targets.size(); ++i) {
        const Control& box = d[Id::FirstTarget + static_cast<int>(i)];
        EXPECT_EQ(box.text, c.targets[i].first) << i;
        EXPECT_EQ(box.enabled, c.targets[i].second) << i;
    }
    EXPECT_EQ(d.count(Id::FirstTarget + static_cast<int>(c.targets.size())), 0u);
    EXPECT_EQ(d[Id::StartStop].text, c.locked ? "Stop QZ RIVU camera (NV12)" : "Start QZ RIVU camera (NV12)");
}

INSTANTIATE_TEST_SUITE_P(
    States, ObsPluginDialogStates,
    ::testing::Values(
        DialogCase{"default",
                   3,
                   R"({"transport":"nv12","target_mask":1})",
                   {},
                   false,
                   true,
                   nullptr,
                   "The output publishes to the checked cameras.",
                   {{"QZ RIVU", true}, {"QZ RIVU 2", true}}},
        DialogCase{"locked",
                   3,
                   R"({"transport":"nv12","target_mask":1,"auto_start":true})",
                   {},
                   true,
                   true,
                   nullptr,
                   "The output publishes to the checked cameras.",
                   {{"QZ RIVU", false}, {"QZ RIVU 2", false}}},
        DialogCase{"scene",
                   3,
                   R"({"transport":"nv12","target_mask":1,"output_type":2,"output_source_name":"B"})",
                   {},
                   false,
                   true,
                   "A|B",
                   "The output publishes to the checked cameras.",
                   {{"QZ RIVU", true}, {"QZ RIVU 2", true}}},
        DialogCase{
            "missing_source",
            3,
            R"({"transport":"nv12","target_mask":1,"output_type":3,"output_source_uuid":"gone","output_source_name":"Old"})",
            {},
            false,
            false,
            "A|B|Colour bars|Face|Green|Old (missing)",
            "The output publishes to the checked cameras.",
            {{"QZ RIVU", true}, {"QZ RIVU 2", true}}},
        DialogCase{"empty",
                   3,
                   R"({"transport":"nv12","target_mask":1,"output_type":2})",
                   {"remove:A", "remove:B"},
                   false,
                   false,
                   "Nothing to choose",
                   "The output publishes to the checked cameras.",
                   {{"QZ RIVU", true}, {"QZ RIVU 2", true}}},
        DialogCase{"no_camera_checked",
                   3,
                   R"({"transport":"nv12","target_mask":0})",
                   {},
                   false,
                   false,
                   nullptr,
                   "Choose at least one camera.",
                   {{"QZ RIVU", true}, {"QZ RIVU 2", true}}},
        DialogCase{"disabled_camera",
                   1,
                   R"({"transport":"nv12","target_mask":3})",
                   {},
                   false,
                   true,
                   nullptr,
                   "The output publishes to the checked cameras.",
                   {{"QZ RIVU", true}, {"QZ RIVU 2 (disabled)", false}}},
        DialogCase{"no_camera_enabled",
                   0,
                   R"({"transport":"nv12","target_mask":1})",
                   {},
                   false,
                   false,
                   nullptr,
                   "Choose at least one camera.",
                   {{"QZ RIVU (disabled)", false}, {"QZ RIVU 2 (disabled)", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Save writes exactly the six keys, by way of OBS's safe writer; the next
// start uses them; a start while the dialog is open keeps what the running
// output uses.
TEST_F(ObsPluginDialog, SaveWritesTheSixKeysAndTheNextStartUsesThem) {
    ChildProcess host = start(R"({"transport":"nv12","target_mask":1,"output_type":0})");
    open_dialog(host);
    select(host, Id::OutputType, 2);  // A scene
    select(host, Id::Source, 1);      // B
    select(host, Id::Transport, 1);   // YUY2
    press(host, Id::FirstTarget + 1);
    press(host, Id::AutoStart);
    std::map<int, Control> d = describe(host);
    EXPECT_EQ(d[Id::Source].items, "A|B");
    EXPECT_EQ(d[Id::Transport].tip.rfind("YUY2\n", 0), 0u) << d[Id::Transport].tip;
    EXPECT_EQ(d[Id::FirstTarget + 1].checked, 1);
    press(host, Id::Save);
    const nlohmann::json saved = saved_when("yuy2");
    ASSERT_TRUE(saved.is_object()) << saved_settings();
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"auto_start", "output_source_name", "output_source_uuid", "output_type",
                                              "target_mask", "transport"}));
    EXPECT_EQ(saved["transport"], "yuy2");
    EXPECT_EQ(saved["target_mask"], 3);
    EXPECT_EQ(saved["auto_start"], true);
    EXPECT_EQ(saved["output_type"], 2);
    EXPECT_EQ(saved["output_source_name"], "B");
    EXPECT_FALSE(saved["output_source_uuid"].get<std::string>().empty());
    EXPECT_NE(saved_settings(L".bak").find(R"("transport":"nv12")"), std::string::npos) << "the file it replaced";

    act(host, "hotkey:QZRivuOutput.Start");
    ASSERT_TRUE(wait_for_line(host, "Started transport=yuy2 target-mask=0x3 devices='QZ RIVU, QZ RIVU 2'", 20000))
        << host.read_stdout();

    // The output runs, then the dialog opens and changes the transport
    // while the output stops and starts again by hotkey; Save, possibly
    // before the dialog's next look at the output, keeps the running
    // output's settings.
    act(host, "hotkey:QZRivuOutput.Stop");
    ASSERT_TRUE(wait_for_line(host, "Stopped transport=yuy2", 20000)) << host.read_stdout();
    act(host, "tools:1");
    wait_for_dialog(host);
    select(host, Id::Transport, 2);  // RGB32
    press(host, Id::AutoStart);
    act(host, "hotkey:QZRivuOutput.Start");
    // The press only queues the start on OBS's UI thread: Save follows it.
    ASSERT_TRUE(wait_for_count(host, "Started transport=yuy2", 2)) << host.read_stdout();
    press(host, Id::Save);
    const nlohmann::json kept = saved_when("\"auto_start\":false");
    const std::string log = end(host);
    EXPECT_EQ(kept["transport"], "yuy2") << log;
    EXPECT_EQ(kept["target_mask"], 3);
    EXPECT_EQ(count_of(log, "Started transport=yuy2"), 2u) << log;
    EXPECT_EQ(count_of(log, "Transport changed: nv12 -> yuy2 active=0"), 1u) << log;
    EXPECT_EQ(log.find("Transport changed: yuy2"), std::string::npos) << log;
}

// The status line and the start/stop button: Start and Stop from the
// dialog and from the hotkeys (the dialog follows within its 250 ms poll),
// and a camera another producer holds, or the file input's event names,
// said within 250 ms and no longer once it is gone.
TEST_F(ObsPluginDialog, StatusLineFollowsTheOutputAndOtherProducers) {
    ChildProcess host = start(R"({"transport":"nv12","target_mask":2})");
    open_dialog(host);
    std::map<int, Control> d = describe(host);
    EXPECT_EQ(d[Id::Status].text, "Stopped. Start publishes NV12 to QZ RIVU 2.");
    EXPECT_EQ(d[Id::StartStop].text, "Start QZ RIVU camera (NV12)");

    press(host, Id::StartStop);
    ASSERT_TRUE(wait_for_line(host, "Started transport=nv12 target-mask=0x2 devices='QZ RIVU 2'", 20000));
    d = describe(host);
    EXPECT_EQ(d[Id::Status].text, "Publishing NV12 to QZ RIVU 2.");
    EXPECT_EQ(d[Id::StartStop].text, "Stop QZ RIVU camera (NV12)");
    EXPECT_FALSE(d[Id::Transport].enabled);
    EXPECT_EQ(qz::probe_object(qz::active_producer_name(1), qz::ObjectKind::Event), qz::ObjectProbe::Found);
    screenshot(host, "dialog_running");
    press(host, Id::StartStop);
    ASSERT_TRUE(wait_for_line(host, "Stopped transport=nv12", 20000));
    EXPECT_EQ(qz::probe_object(qz::active_producer_name(1), qz::ObjectKind::Event), qz::ObjectProbe::Missing);

    act(host, "hotkey:QZRivuOutput.Start");
    ASSERT_TRUE(wait_for_count(host, "Started transport=nv12", 2));
    Sleep(300);
    d = describe(host);
    EXPECT_FALSE(d[Id::OutputType].enabled) << "the dialog locks as the output starts";
    EXPECT_EQ(d[Id::StartStop].text, "Stop QZ RIVU camera (NV12)");
    act(host, "hotkey:QZRivuOutput.Stop");
    ASSERT_TRUE(wait_for_count(host, "Stopped transport=nv12", 2));
    Sleep(300);
    d = describe(host);
    EXPECT_TRUE(d[Id::OutputType].enabled);

    ChildProcess producer;
    ASSERT_NO_FATAL_FAILURE(start_live_producer_on_camera_2(30, producer));
    Sleep(250);
    d = describe(host);
    EXPECT_EQ(d[Id::Status].text, "In use: QZ RIVU 2");
    EXPECT_NE(d[Id::Status].tip.find(std::to_string(producer.pid())), std::string::npos) << d[Id::Status].tip;
    screenshot(host, "dialog_camera_in_use");
    producer.kill();
    Sleep(250);
    EXPECT_EQ(describe(host)[Id::Status].text, "Stopped. Start publishes NV12 to QZ RIVU 2.");

    // A file input holding the camera is seen by its event, never by its lease.
    {
        const qz::UniqueHandle file_input(CreateEventW(nullptr, TRUE, FALSE, qz::file_producer_name(1).c_str()));
        ASSERT_TRUE(file_input);
        Sleep(250);
        EXPECT_EQ(describe(host)[Id::Status].text, "In use: QZ RIVU 2");
    }
    Sleep(250);
    EXPECT_EQ(describe(host)[Id::Status].text, "Stopped. Start publishes NV12 to QZ RIVU 2.");
    const std::string log = end(host);
    EXPECT_NE(log.find("hotkey pair"), std::string::npos) << log;
    EXPECT_EQ(log.find("off the user-interface thread"), std::string::npos) << log;
}

// A name too long for its column is cut with an ellipsis; its tool tip
// holds the whole name.
TEST_F(ObsPluginDialog, LongCameraNameIsElidedAndWholeInItsTip) {
    const std::wstring name = L"Studio camera for the Sunday evening stream";
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k), ERROR_SUCCESS);
    RegSetValueExW(k, L"DisplayName2", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    ChildProcess host = start(R"({"transport":"nv12","target_mask":1})");
    open_dialog(host);
    std::map<int, Control> d = describe(host);
    screenshot(host, "dialog_long_camera_name");
    end(host);
    const std::string whole = narrow(name);
    const std::string& text = d[Id::FirstTarget + 1].text;
    ASSERT_GT(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), "\u2026") << text;
    EXPECT_EQ(whole.rfind(text.substr(0, text.size() - 3), 0), 0u) << text;
    EXPECT_LT(text.size() - 3, whole.size());
    EXPECT_EQ(d[Id::FirstTarget + 1].tip, whole + "\nApplications receive from this camera while the output runs.");
    EXPECT_EQ(d[Id::FirstTarget].text, "QZ RIVU");
}

// Save where settings.json cannot be written: said in OBS's log, the
// temporary file gone, the dialog closed all the same.
TEST_F(ObsPluginDialog, SaveThatCannotWriteSaysSo) {
    ChildProcess host = start(R"({"transport":"nv12","target_mask":1})");
    ASSERT_TRUE(wait_for_line(host, "consumer startup enabled", 20000)) << host.read_stdout();
    const std::wstring file = settings_path();
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    ASSERT_TRUE(CreateDirectoryW(file.c_str(), nullptr));
    open_dialog(host);
    select(host, Id::Transport, 2);
    press(host, Id::Save);
    const bool said = wait_for_line(host, "[DShow Control] Could not save settings: ", 10000);
    const size_t missing = count_of(host.read_stdout(), "no dialog is open");
    act(host, "describe");
    const bool closed = wait_for_count(host, "no dialog is open", missing + 1);
    const std::string log = end(host);
    RemoveDirectoryW(file.c_str());
    EXPECT_TRUE(said) << log;
    EXPECT_EQ(GetFileAttributesW((file + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(closed) << log;
}

TEST_F(ObsPluginDialog, ChineseTextsComeFromTheModulesLocale) {
    ChildProcess host = start(R"({"transport":"nv12","target_mask":1})", {L"--locale", L"zh-CN"});
    open_dialog(host);
    std::string title;
    std::map<int, Control> d = describe(host, &title);
    screenshot(host, "dialog_zh-CN");
    end(host);
    EXPECT_EQ(title, "QZ RIVU 虚拟摄像头");
    EXPECT_EQ(d[Id::OutputType].items, "节目输出|预览|一个场景|一个来源");
    EXPECT_EQ(d[Id::Save].text, "保存");
    EXPECT_EQ(d[Id::Cancel].text, "取消");
    EXPECT_EQ(d[Id::TargetsHint].text, "输出会发布到勾选的摄像头。");
    EXPECT_EQ(d[Id::FirstTarget + 1].tip, "QZ RIVU 2\n输出运行时，应用程序可以从这个摄像头接收画面。");
    EXPECT_EQ(d[Id::Status].text, "已停止。启动后以 NV12 发布到 QZ RIVU。");
    EXPECT_EQ(d[Id::StartStop].text, "启动 QZ RIVU 摄像头（NV12）");
}

}  // namespace
