/*
 * Checks the reply text, byte for byte, for request lines given to handle_request through ask,
 * with no loop running. Each test then looks at what the request did to the shared state: the
 * configs in memory, the settings file in the fake file system, the workers and the recorded
 * native calls. Calls within a test build on one another, since slots, settings and failure
 * switches carry over. restart loads the state again from the same fake files, which shows what
 * really reached the disk.
 */
#include "controlhost/host/tests/host_fixture.h"

#include "controlhost/config/media_path.h"
#include "controlhost/host/admin_request.h"
#include "controlhost/host/protocol_texts.h"

namespace qz::control::test {
namespace {

// Reply members come out in alphabetical order, so "error" stands before "ok". The text is
// inserted unescaped and must hold no quotes or backslashes.
std::string error(const std::string& text) { return R"({"error":")" + text + R"(","ok":false})"; }

const std::string kFormat = error(kRequestFormatText);
const std::string kOk = R"({"ok":true})";

// Serves both as request and as expected output, so the members stand in the order the writer
// gives them. path goes in raw: a Windows path needs its backslashes already doubled for JSON.
// extra must begin with a comma.
std::string config_json(const std::string& path, int mode = 0, const std::string& extra = "") {
    return R"({"fps":30,"height":1080,"imageSeconds":5,"mode":)" + std::to_string(mode) +
           R"(,"offsetX":0,"offsetY":0,"path":")" + path + R"(","rotation":0,"width":1920)" + extra + "}";
}

// config is pasted in as raw JSON, so a test can also send values that are no object, such as null
// or 7.
std::string save(int slot, const std::string& config) {
    return R"({"op":"saveConfig","slot":)" + std::to_string(slot) + R"(,"config":)" + config + "}";
}

using Protocol = HostFixture;

// The table also fixes the order of checks: {"op":"nope"} fails on its missing slot before its
// name is looked at, while the same name with slot 3 is unsupported. A slot must be written as an
// integer from 0 to 3, so 1.0 is refused. Unknown members are ignored, yet they must still parse:
// three nested arrays pass, 30000 do not.
TEST_F(Protocol, LineAndDispatchReplies) {
    struct Case {
        std::string line;
        std::string reply;
    } cases[] = {
        {"{}", kFormat},
        {"[]", kFormat},
        {"null", kFormat},
        {"1", kFormat},
        {R"("snapshot")", kFormat},
        {R"({"op":"snapshot"}{"op":"snapshot"})", kFormat},
        {"", kFormat},
        {"\n", kFormat},
        {"{\"op\":\"stop\",\"slot\":0,\"x\":\"\xC3\x28\"}", kFormat},
        {"\xEF\xBB\xBF{\"op\":\"stop\",\"slot\":0}\n", kFormat},
        {R"({"op":1})", kFormat},
        {R"({"op":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","slot":0})", kFormat},
        {R"({"op":"nope"})", kFormat},
        {R"({"op":"nope","slot":3})", error(kUnsupportedText)},
        {R"({"op":"Snapshot","slot":0})", error(kUnsupportedText)},
        {R"({"op":"stop","slot":4})", kFormat},
        {R"({"op":"stop","slot":-1})", kFormat},
        {R"({"op":"stop","slot":1.0})", kFormat},
        {R"({"op":"stop","slot":"1"})", kFormat},
        {R"({"op":"stop"})", kFormat},
        {R"({"op":"stop","slot":3})", kOk},
        {"{\"op\":\"stop\",\"slot\":0}\r\n", kOk},
        {R"({"op":"stop","slot":0,"owner":123,"ownerPid":456,"op2":[[[]]]})", kOk},
        {"{\"op\":\"stop\",\"slot\":0,\"x\":" + std::string(30000, '[') + std::string(30000, ']') + "}", kFormat},
        {R"({"op":"orientation","slot":0,"continue":true})", error(kOrientationExpiredText)},
        {R"({"op":"orientation","slot":0})", kFormat},
        {R"({"op":"orientation","slot":0,"continue":1})", kFormat},
        {R"({"op":"shutdown","stopMedia":"yes"})", kOk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ask(c.line), c.reply) << c.line.substr(0, 100);
        // An accepted shutdown sets this flag, and a draining host answers some requests
        // differently; resetting it keeps the cases independent.
        state.inputEnded = false;
    }
}

TEST_F(Protocol, Logs) {
    EXPECT_EQ(ask(R"({"op":"logs"})"), R"({"ok":true,"path":"C:\\Users\\u\\AppData\\Local\\QZLAB/QZVCAM\\logs"})");
    // The folder was not there before: the request itself creates it, which is why a failing
    // create turns into the error below.
    EXPECT_EQ(files.stat(where.logs).kind, FileSystem::Kind::Folder);
    files.failCreateFolders = true;
    EXPECT_EQ(ask(R"({"op":"logs"})"), error(kLogFolderText));
}

TEST_F(Protocol, Pick) {
    // The dialog's backslashes come back as forward slashes in the reply.
    native.pickResult = u"D:\\Media\\a b.png";
    EXPECT_EQ(
        ask(R"({"op":"pick","folder":false,"initial":" \"C:\\Media\\a.png\" ","owner":65538,"ownerPid":77,"language":"en"})"),
        R"({"ok":true,"path":"D:/Media/a b.png"})");
    ASSERT_EQ(native.pickCalls.size(), 1u);
    const auto& call = native.pickCalls[0];
    EXPECT_EQ(call.owner, 65538u);
    EXPECT_EQ(call.ownerPid, 77u);
    EXPECT_FALSE(call.folder);
    EXPECT_TRUE(call.english);
    // The initial path arrived with blanks and quotes around it; both are stripped and its slashes
    // turned before the dialog sees it.
    EXPECT_EQ(call.initial, u"C:/Media/a.png");
    EXPECT_EQ(call.outChars, kPickBufferUnits);

    // An owner or ownerPid that is no non-negative integer (-5, 1.5, "7") counts as 0 and the
    // dialog still opens. The largest values of each type pass unchanged. The language match is
    // exact, so "EN" does not select English.
    struct Case {
        std::string line;
        std::string reply;
        uint64_t owner;
        uint32_t pid;
        bool english;
    } cases[] = {
        {R"({"op":"pick","folder":true,"initial":"","ownerPid":-1,"owner":-5,"language":"EN"})",
         R"({"ok":true,"path":""})", 0, 0, false},
        {R"({"op":"pick","folder":true,"initial":"","ownerPid":4294967295,"owner":18446744073709551615})",
         R"({"ok":true,"path":""})", UINT64_MAX, UINT32_MAX, false},
        {R"({"op":"pick","folder":true,"initial":"","ownerPid":1.5,"owner":"7"})", R"({"ok":true,"path":""})", 0, 0,
         false},
        // Not non-negative integers: a float form and a negative integer
        // beyond 64 bits.
        {R"({"op":"pick","folder":true,"initial":"","ownerPid":1e30})", R"({"ok":true,"path":""})", 0, 0, false},
        {R"({"op":"pick","folder":true,"initial":"","ownerPid":-18446744073709551616})", R"({"ok":true,"path":""})", 0,
         0, false},
    };
    // With an empty result the reply is still ok, with an empty path.
    native.pickResult.clear();
    for (const auto& c : cases) {
        // Cleared for each case so that entry 0 is the call made by this line.
        native.pickCalls.clear();
        EXPECT_EQ(ask(c.line), c.reply);
        ASSERT_EQ(native.pickCalls.size(), 1u);
        EXPECT_EQ(native.pickCalls[0].owner, c.owner);
        EXPECT_EQ(native.pickCalls[0].ownerPid, c.pid);
        EXPECT_EQ(native.pickCalls[0].english, c.english);
    }

    native.pickCalls.clear();
    // 4294967295 is the largest ownerPid taken; 4294967296 is one too many. Such integers are
    // refused, even those beyond 64 bits, whereas the float form 1e30 above merely counted as 0.
    for (const char* pid : {"4294967296", "18446744073709551615", "18446744073709551616", "1000000000000000000000"})
        EXPECT_EQ(ask(R"({"op":"pick","folder":true,"initial":"","ownerPid":)" + std::string(pid) + "}"),
                  error(kPickParametersText))
            << pid;
    EXPECT_EQ(ask(R"({"op":"pick","initial":""})"), kFormat);
    EXPECT_EQ(ask(R"({"op":"pick","folder":true})"), kFormat);
    EXPECT_EQ(ask(R"({"op":"pick","folder":true,"initial":")" + std::string(32768, 'a') + "\"}"), kFormat);
    // Every refusal since the clear must come before the dialog opens, as the user would otherwise
    // pick a file for nothing.
    EXPECT_TRUE(native.pickCalls.empty());

    native.pickOk = false;
    native.errorText = "管理器窗口已关闭，请重新打开后选择文件。";
    // The native layer's own text is passed on unchanged as the error.
    EXPECT_EQ(ask(R"({"op":"pick","folder":false,"initial":""})"), error(native.errorText));
}

// What the path names decides the mode. A file forces 0, so 2 and 1 both become 0; a folder turns
// 0 into 1 but keeps 2; an empty path leaves the mode alone. A config may also come as an array,
// and is stored and returned in object form. Unknown, missing and repeated members are refused.
TEST_F(Protocol, SaveConfigStoresNormalisedAndForcesMode) {
    struct Case {
        std::string config;
        std::string stored;  // the reply's config, or empty when refused
        std::string refusal;
    } cases[] = {
        {config_json("C:\\\\Media\\\\a.png", 2), config_json("C:/Media/a.png", 0), ""},
        {config_json("C:/Media", 0), config_json("C:/Media", 1), ""},
        {config_json("C:/Media", 2), config_json("C:/Media", 2), ""},
        {config_json("  file:///C:/Media/clip.mp4 ", 1), config_json("C:/Media/clip.mp4", 0), ""},
        {config_json("", 2), config_json("", 2), ""},
        {config_json("C:/Media/a.png", 0, R"(,"x":1)"), "", kInvalidConfigText},
        {R"({"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"path":"","rotation":0,"width":1920})", "",
         kInvalidConfigText},
        {R"({"fps":30,"fps":60,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920})",
         "", kInvalidConfigText},
        {R"(["C:/Media/a.png",0,1920,1080,60,5,0,0,0])",
         R"({"fps":60,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"C:/Media/a.png","rotation":0,"width":1920})",
         ""},
        {R"({"fps":25,"height":1080,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1920})",
         "", kInvalidConfigText},
        {"null", "", kInvalidConfigText},
        {config_json("C:/Media/none.png"), "", kPathMissingText},
        {config_json("//srv/a.png"), "", kNotLocalPathText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        const std::string reply = ask(save(1, c.config));
        if (c.refusal.empty()) {
            EXPECT_EQ(reply, R"({"config":)" + c.stored + R"(,"ok":true})");
            // The same text is expected in the reply, in memory and in the file, so a change that
            // normalises just one of them fails here.
            EXPECT_EQ(config_to_json(state.configs[1]).dump(), c.stored);
            EXPECT_EQ(config_to_json(load_settings(files, where.file).configs[1]).dump(), c.stored) << "in the file";
        } else {
            EXPECT_EQ(reply, error(c.refusal));
        }
    }
    EXPECT_EQ(ask(R"({"op":"saveConfig","slot":1})"), error(kInvalidConfigText)) << "absent counts as null";
}

TEST_F(Protocol, SaveConfigChecksInOrder) {
    // 0xD is binary 1101: slots 0, 2 and 3 are enabled and slot 1 is not.
    native.deviceSettings.enabledMask = 0xD;  // slot 1 disabled
    native.deviceSettings.instanceCount = 1;  // not consulted here
    EXPECT_EQ(ask(save(1, config_json("C:/Media/a.png"))), error(kEnableFirstText));
    EXPECT_EQ(ask(save(2, config_json("C:/Media/a.png"))),
              R"({"config":)" + config_json("C:/Media/a.png") + R"(,"ok":true})");
    native.settingsOk = false;
    native.errorText = "状态读取失败。";
    // The config 7 is invalid too, but the failed settings read is reported, so the read comes
    // before the config is examined.
    EXPECT_EQ(ask(save(2, "7")), error("状态读取失败。"));
    native.settingsOk = true;
    auto worker = put_worker(2);
    // The same save succeeded above; the running worker is the one thing that changed.
    EXPECT_EQ(ask(save(2, config_json("C:/Media/a.png"))), error(kStopBeforeEditText));
    EXPECT_EQ(ask(save(4, config_json("C:/Media/a.png"))), kFormat);
}

TEST_F(Protocol, Transform) {
    // The first 10 characters are enough to tell success from an error, since an accepted save
    // begins with the config.
    ASSERT_EQ(ask(save(0, config_json("C:/Media/a.png"))).substr(0, 10), R"({"config":)");
    auto worker = put_worker(0);
    struct Case {
        // Two kinds of refusal: a value outside the field's range (rotation 360, offset 4097), a
        // missing one or a float form is a format error, while 45 lies in range but is not a valid
        // rotation for a config. The offsets reach from -4096 to 4096 inclusive.
        std::string line;
        std::string reply;
    } cases[] = {
        {R"({"op":"transform","slot":0,"rotation":90,"x":-4096,"y":4096})",
         R"({"config":{"fps":30,"height":1080,"imageSeconds":5,"mode":0,"offsetX":-4096,"offsetY":4096,"path":"C:/Media/a.png","rotation":90,"width":1920},"ok":true})"},
        {R"({"op":"transform","slot":0,"rotation":45,"x":0,"y":0})", error(kInvalidConfigText)},
        {R"({"op":"transform","slot":0,"rotation":360,"x":0,"y":0})", kFormat},
        {R"({"op":"transform","slot":0,"rotation":0,"x":4097,"y":0})", kFormat},
        {R"({"op":"transform","slot":0,"rotation":0,"x":0})", kFormat},
        {R"({"op":"transform","slot":0,"rotation":0.0,"x":0,"y":0})", kFormat},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(c.line), c.reply) << c.line;
    // One accepted line, one replacement: the five refused ones must not touch playback.
    ASSERT_EQ(worker->replaced.size(), 1u) << "a transform reaches the running worker";
    EXPECT_EQ(worker->replaced[0].rotation, 90);
    // The refused lines sent after the good one have not overwritten its values in the file.
    EXPECT_EQ(load_settings(files, where.file).configs[0].offsetX, -4096);
}

TEST_F(Protocol, FailedSaveKeepsTheChangeInMemoryAndSays) {
    files.failReplace = true;
    EXPECT_EQ(ask(save(3, config_json("C:/Media/a.png"))), error(kConfigSaveFailedText));
    // The error reply does not undo the edit: the new path stays in memory, with configError as
    // the standing warning, though no file exists yet.
    EXPECT_EQ(state.configs[3].path, u"C:/Media/a.png");
    EXPECT_EQ(state.configError, kConfigSaveFailedText);
    EXPECT_FALSE(settings_file());
    files.failReplace = false;
    // A later successful write, by "start" too, clears the warning.
    EXPECT_EQ(ask(R"({"op":"start","slot":3})"), kOk);
    EXPECT_EQ(state.configError, "");
    // "start" carried no config of its own, so the path in the file comes from the edit kept in
    // memory.
    EXPECT_EQ(load_settings(files, where.file).configs[3].path, u"C:/Media/a.png");
}

TEST_F(Protocol, Start) {
    // 0x7 enables slots 0 to 2, leaving slot 3 for the refusal.
    native.deviceSettings.enabledMask = 0x7;
    EXPECT_EQ(ask(R"({"op":"start","slot":3})"), error(kEnableFirstText));
    EXPECT_EQ(ask(R"({"op":"start","slot":0})"), error(kEmptyPathText));
    // Written straight into the state, past the checks of saveConfig. "start" must check the path
    // itself, as a file can also vanish after it was saved.
    state.configs[1].path = u"C:/Media/none.png";
    EXPECT_EQ(ask(R"({"op":"start","slot":1})"), error(kPathMissingText));
    EXPECT_FALSE(settings_file()) << "nothing written for a refused start";

    state.configs[0].path = u"C:/Media/clip.mp4";
    EXPECT_EQ(ask(R"({"op":"start","slot":0})"), kOk);
    ASSERT_EQ(launcher.spawned.size(), 1u);
    EXPECT_EQ(launcher.spawned[0].first, 0u);
    EXPECT_EQ(launcher.spawned[0].second.path, u"C:/Media/clip.mp4");
    EXPECT_EQ(load_settings(files, where.file).configs[0].path, u"C:/Media/clip.mp4") << "written before it starts";
    // The worker from the start above still holds the slot.
    EXPECT_EQ(ask(R"({"op":"start","slot":0})"), error(kAlreadyPlayingText));

    // Stop asks the worker; it stays until it has ended and was reaped.
    EXPECT_EQ(ask(R"({"op":"stop","slot":0})"), kOk);
    EXPECT_TRUE(launcher.workers[0]->stopRequested);

    // The settings are written before the worker is spawned, so a failed write has to stop the
    // start at that point.
    files.failReplace = true;
    state.configs[2].path = u"C:/Media/a.png";
    EXPECT_EQ(ask(R"({"op":"start","slot":2})"), error(kConfigSaveFailedText));
    EXPECT_EQ(launcher.spawned.size(), 1u) << "a failed write starts nothing";
    EXPECT_EQ(state.configError, kConfigSaveFailedText);
    files.failReplace = false;

    // The write works again, so this start gets as far as the launcher; its refusal text becomes
    // the reply and the slot stays empty.
    launcher.refuse = true;
    EXPECT_EQ(ask(R"({"op":"start","slot":2})"), error("操作未完成，请重试。"));
    EXPECT_FALSE(state.slots[2].worker);
}

TEST_F(Protocol, OrientationDecisionReachesAWaitingWorker) {
    auto worker = put_worker(1);
    // The worker exists but is not waiting, so the answer counts as expired, the same reply an
    // empty slot gives.
    EXPECT_EQ(ask(R"({"op":"orientation","slot":1,"continue":false})"), error(kOrientationExpiredText));
    worker->waitingForOrientation = true;
    EXPECT_EQ(ask(R"({"op":"orientation","slot":1,"continue":false})"), kOk);
    EXPECT_EQ(worker->decision, false);
}

TEST_F(Protocol, DamagedSettingsRefuseEveryWriteAndKeepTheFile) {
    // A complete JSON object with text after it, so the whole is not valid JSON. Rewriting it
    // would lose the notes.
    const std::string damaged = "{\"instances\":{}} my notes";
    files.add_file(where.file, damaged);
    restart();
    EXPECT_TRUE(state.configLoadFailed);
    for (const char* line :
         {R"({"op":"saveConfig","slot":0,"config":["C:/Media/a.png",0,1920,1080,30,5,0,0,0]})",
          R"({"op":"transform","slot":0,"rotation":90,"x":0,"y":0})", R"({"op":"start","slot":0})"}) {
        EXPECT_EQ(ask(line), error(kConfigDamagedText)) << line;
    }
    EXPECT_EQ(settings_file(), damaged);
    // The settings file is the one path below the folder, so the refused writes left no extra file
    // there either.
    EXPECT_EQ(files.paths_below(where.folder).size(), 1u);
}

TEST_F(Protocol, PartlyInvalidSettingsCanBeSavedAgain) {
    // The 1280 x 720 record cannot be used, while the one after it loads normally; a single bad
    // record does not make the whole file count as damaged.
    files.add_file(
        where.file,
        R"({"instances":[{"fps":30,"height":720,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,"path":"","rotation":0,"width":1280},)" +
            config_json("C:/Media/a.png") + "]}");
    restart();
    EXPECT_EQ(state.configError, kConfigPartlyInvalidText);
    EXPECT_FALSE(state.configLoadFailed);
    EXPECT_EQ(ask(save(0, config_json(""))).substr(0, 10), R"({"config":)");
    // Saving slot 0 replaced the unusable record, so the warning goes; the reload below shows that
    // slot 1 came through the rewrite.
    EXPECT_EQ(state.configError, "");
    const LoadedSettings reloaded = load_settings(files, where.file);
    EXPECT_EQ(reloaded.error, "");
    EXPECT_EQ(reloaded.configs[1].path, u"C:/Media/a.png");
}

// A record this host cannot read (a 2560 x 1440 clip, as a later version
// might store) survives the writes of the other cameras' settings, "start"
// included, until its own camera is saved; a file of a later version is
// never written at all.
TEST_F(Protocol, SettingsThisHostCannotReadAreNotLost) {
    // Spelled exactly as the host writes a record, members in alphabetical order and no spaces,
    // because the test searches the file for this very text.
    const std::string wide = R"({"fps":30,"height":1440,"imageSeconds":5,"mode":0,"offsetX":0,"offsetY":0,)"
                             R"("path":"C:/Media/clip.mp4","rotation":0,"width":2560})";
    const std::string version1 = "{\"instances\":[" + config_json("C:/Media/a.png") + "," + wide + "],\"version\":1}";
    files.add_file(where.file, version1);
    restart();
    EXPECT_EQ(ask(R"({"op":"start","slot":0})"), kOk);
    // The write by "start" succeeded, yet the warning stays, unlike after a failed save: it clears
    // when no unread record is left.
    EXPECT_EQ(state.configError, kConfigPartlyInvalidText) << "the file still holds what cannot be read";
    EXPECT_EQ(ask(R"({"op":"transform","slot":0,"rotation":90,"x":0,"y":0})").substr(0, 10), R"({"config":)");
    ASSERT_TRUE(settings_file());
    EXPECT_NE(settings_file()->find(wide), std::string::npos) << *settings_file();
    restart();
    EXPECT_EQ(state.configs[0].rotation, 90);
    // The unread record is kept as text beside the configs, in its own slot, and later writes put
    // it back from there.
    EXPECT_EQ(state.keptRecords[1], wide);
    // Its own camera saved: replaced, and nothing is left unread.
    EXPECT_EQ(ask(save(1, config_json("C:/Media/clip.mp4"))).substr(0, 10), R"({"config":)");
    EXPECT_EQ(state.configError, "");
    EXPECT_EQ(settings_file()->find("2560"), std::string::npos);

    // The same records under version 2. Record 0 would be readable, but the version alone makes
    // the load fail and blocks the writes.
    const std::string version2 = "{\"instances\":[" + config_json("C:/Media/a.png") + "," + wide + "],\"version\":2}";
    files.add_file(where.file, version2);
    restart();
    EXPECT_TRUE(state.configLoadFailed);
    for (const char* line : {R"({"op":"start","slot":0})", R"({"op":"transform","slot":0,"rotation":90,"x":0,"y":0})"})
        EXPECT_EQ(ask(line), error(kConfigNewerText)) << line;
    EXPECT_EQ(settings_file(), version2);
}

TEST_F(Protocol, Shutdown) {
    auto worker = put_worker(2);
    EXPECT_EQ(ask(R"({"op":"shutdown"})"), error(kMediaStillPlayingText));
    // stopMedia must be the literal true; 1 counts as absent, and the host stays open.
    EXPECT_EQ(ask(R"({"op":"shutdown","stopMedia":1})"), error(kMediaStillPlayingText));
    EXPECT_FALSE(state.inputEnded);
    // A pending device operation refuses the shutdown even with stopMedia set, and before the
    // worker is told to stop.
    state.pending = true;
    EXPECT_EQ(ask(R"({"op":"shutdown","stopMedia":true})"), error(kApplyingDeviceText));
    state.pending = false;
    EXPECT_EQ(ask(R"({"op":"shutdown","stopMedia":true})"), kOk);
    EXPECT_TRUE(state.inputEnded);
    EXPECT_TRUE(worker->stopRequested);

    // Draining: requests are answered, but nothing new starts.
    EXPECT_EQ(ask(R"({"op":"stop","slot":1})"), kOk);
    // The path is valid, so what refuses the start is the shutdown and not an empty config.
    state.configs[0].path = u"C:/Media/a.png";
    EXPECT_EQ(ask(R"({"op":"start","slot":0})"), error(kShuttingDownText));
    EXPECT_EQ(ask(R"({"op":"sync"})"), error(kShuttingDownText));
    EXPECT_TRUE(launcher.spawned.empty());
}

}  // namespace
}  // namespace qz::control::test
