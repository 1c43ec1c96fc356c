// Release content's commands over a scripted service: what an open and a
// load hand back and keep, the short commands' rules, the limits of a
// session, opens that supersede each other, a hidden window, and the
// refresh of the stored release.
#include "manager/release_content/session/content_command_table.h"
#include "manager/release_content/session/content_commands.h"
#include "manager/release_content/session/release_refresh.h"
#include "manager/release_content/session/request_id.h"
#include "manager/release_content/session/tests/fake_environment.h"

#include <gtest/gtest.h>

#include <future>

namespace qz::content {
namespace {

using test::FakeEnvironment;
using test::Gate;
using test::MiniService;

// Turns success and failure into one comparable text, so a failed check prints the error's name.
// Any success gives "ok", whatever its value.
template <class T>
std::string outcome(const ContentResult<T>& r) {
    return r ? "ok" : std::string(content_error_text(r.error()));
}

// The order of the members matters: `commands` refers to `state` and `env`, and the constructor of
// `service` registers its answers with the client of `env`.
class ContentSessionTest : public ::testing::Test {
protected:
    FakeEnvironment env;
    ReleaseContentState state;
    ReleaseContentCommands commands{state, env};
    MiniService service{env};

    void SetUp() override {
        env.set_stored(service.stored);
        // An open is refused with CONTENT_UNAVAILABLE while this flag is false, as the hidden
        // window test shows.
        if (auto m = state.lock()) (*m)->subclassInstalled = true;
    }
    // Joins the jobs while all the members still exist. The destructor of `env` joins as well, but
    // it runs last, after `service`, `commands` and `state` are gone.
    void TearDown() override { env.join(); }

    ContentResult<OrderedJson> open(const std::optional<std::string>& request_id = std::nullopt,
                                    const std::string& language = "zh-CN") {
        return commands.open("main", OpenArgs{update::test::kFileId, language, request_id});
    }
    // Uses EXPECT because ASSERT can't return from a function with a result. An open that yields
    // only the notes gives an empty string here.
    std::string open_session() {
        const auto opened = open();
        EXPECT_TRUE(opened) << outcome(opened);
        return opened && opened->contains("sessionId") ? (*opened)["sessionId"].get<std::string>() : std::string();
    }
    ContentResult<OrderedJson> load(const std::string& session, const std::string& resource,
                                    const std::string& request_id = new_uuid_v4()) {
        return commands.load("main", LoadArgs{session, resource, request_id});
    }
    // Puts status and error code into one text, such as "error CONTENT_LIMIT". When the query
    // itself is refused, the text is the bare error, without a status word before it.
    std::string status_of(const std::string& session, const std::string& request_id) {
        const auto s = commands.status("main", session, request_id);
        if (!s) return outcome(s);
        std::string text = (*s)["status"].get<std::string>();
        if (s->contains("errorCode")) text += " " + (*s)["errorCode"].get<std::string>();
        return text;
    }
};

TEST_F(ContentSessionTest, AnOpenGivesTheDocumentAndALoadATokenOnTheCachedBlob) {
    const auto opened = open();
    ASSERT_TRUE(opened) << outcome(opened);
    const OrderedJson& s = *opened;
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
    // The comparison covers the order of the keys too, since OrderedJson keeps them as they were
    // inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "document", "binding", "releaseNotes", "displayedLocale"}));
    EXPECT_TRUE(is_canonical_uuid_v4(s["sessionId"].get<std::string>()));
    EXPECT_EQ(s["binding"].dump(),
              R"({"productId":"rivu","platform":"windows","architecture":"x64","version":"1.3.0","buildRevision":2,)"
              R"("fileId":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","sha256":")" +
                  std::string(64, 'e') + R"(","sizeBytes":12345678})");
    EXPECT_EQ(s["releaseNotes"].dump(), R"({"en":"Fixes.","zh-CN":"修复了若干问题。"})");
    EXPECT_EQ(s["displayedLocale"], "zh-CN");

    const std::string session = s["sessionId"].get<std::string>();
    const std::string request = new_uuid_v4();
    const auto loaded = load(session, test::kImageId, request);
    ASSERT_TRUE(loaded) << outcome(loaded);
    const std::string token = (*loaded)["token"].get<std::string>();
    EXPECT_EQ((*loaded)["url"], "http://release-media.localhost/" + session + "/" + token);
    EXPECT_EQ(status_of(session, request), "ready");
    const std::string sha = sha256_hex(service.image);
    // The cached file is named by the SHA-256 of its content. Widening character by character
    // works because hexadecimal digits are ASCII.
    EXPECT_EQ(env.files->content(env.folder + L"\\" + std::wstring(sha.begin(), sha.end()) + L".blob"), service.image);

    // The same medium again: from the cache, no second request.
    const std::string again = new_uuid_v4();
    ASSERT_TRUE(load(session, test::kImageId, again));
    const auto status = commands.status("main", session, again);
    // The full 70,000 bytes are reported although this load sent no request of its own.
    EXPECT_EQ((*status)["downloaded"], service.image.size());
    EXPECT_EQ(env.client.requests(service.entry.url), 1u);
    size_t image_requests = 0;
    // Adds 1 for each request that accepts image/webp. The image is the only medium loaded in this
    // test, so the sum counts its downloads.
    for (const HttpRequest& r : env.client.sent()) image_requests += r.accept == "image/webp";
    EXPECT_EQ(image_requests, 1u);
}

TEST_F(ContentSessionTest, ACancelBeforeTheLoadAndAReleaseCancelTheLoad) {
    const std::string session = open_session();
    const std::string early = new_uuid_v4();
    // Cancelling an id that no load has used yet succeeds and is remembered, so the load that
    // brings this id later is refused.
    EXPECT_TRUE(commands.cancel("main", session, early));
    EXPECT_EQ(outcome(load(session, test::kImageId, early)), "CONTENT_CANCELLED");

    const std::string request = new_uuid_v4();
    const auto loaded = load(session, test::kPosterId, request);
    ASSERT_TRUE(loaded);
    const std::string token = (*loaded)["token"].get<std::string>();
    // The load was already complete; giving its token back still turns its status from ready to
    // cancelled.
    EXPECT_TRUE(commands.release("main", session, token));
    EXPECT_EQ(status_of(session, request), "cancelled CONTENT_CANCELLED");
    // Twice: null again, nothing changes.
    EXPECT_TRUE(commands.release("main", session, token));
    EXPECT_EQ(status_of(session, request), "cancelled CONTENT_CANCELLED");
    // Three refusals to keep apart: an unknown request in the live session, an unknown session,
    // and a window other than "main".
    EXPECT_EQ(outcome(commands.status("main", session, new_uuid_v4())), "CONTENT_INVALID");
    EXPECT_EQ(outcome(commands.status("main", new_uuid_v4(), request)), "CONTENT_CANCELLED");
    EXPECT_EQ(outcome(commands.status("other", session, request)), "CONTENT_UNAVAILABLE");
}

TEST_F(ContentSessionTest, LinksOnlyOfTheDocument) {
    const std::string session = open_session();
    EXPECT_TRUE(commands.open_link("main", session, MiniService::link()));
    EXPECT_EQ(env.links, std::vector<std::string>{MiniService::link()});
    // Same host as the document's link but another path: the href must be one that the document
    // contains.
    EXPECT_EQ(outcome(commands.open_link("main", session, "https://www.qzlab.com.cn/help/other")), "CONTENT_INVALID");
    EXPECT_EQ(outcome(commands.open_link("main", new_uuid_v4(), MiniService::link())), "CONTENT_CANCELLED");
    // A link that passes the check but can't be opened gives a different error from one that is
    // refused.
    env.linkResult = LinkOpening::Failed;
    EXPECT_EQ(outcome(commands.open_link("main", session, MiniService::link())), "CONTENT_UNAVAILABLE");
}

TEST_F(ContentSessionTest, CloseRulesAndRememberedRequestIds) {
    const std::string session = open_session();
    // A malformed session id is an error, while the next call, with no ids at all, closes whatever
    // session is open.
    EXPECT_EQ(outcome(commands.close("main", std::string("ABC"), std::nullopt)), "CONTENT_INVALID");
    EXPECT_TRUE(commands.close("main", std::nullopt, std::nullopt));
    EXPECT_EQ(outcome(load(session, test::kImageId)), "CONTENT_CANCELLED");

    // A request id closed before its open never opens.
    const std::string later = new_uuid_v4();
    EXPECT_TRUE(commands.close("main", std::nullopt, later));
    EXPECT_EQ(outcome(open(later)), "CONTENT_CANCELLED");
    // Nor does one used once.
    const std::string used = new_uuid_v4();
    ASSERT_TRUE(open(used));
    EXPECT_EQ(outcome(open(used)), "CONTENT_CANCELLED");
    EXPECT_EQ(outcome(open(std::string("not-a-uuid"))), "CONTENT_INVALID");
    // Version and variant digits are right here; only the capital letters make it invalid.
    EXPECT_EQ(outcome(open(std::string("0A0A0A0A-0000-4000-8000-000000000001"))), "CONTENT_INVALID");
}

TEST_F(ContentSessionTest, ReleaseThatTheUpdateStateDoesNotListOrNoCatalog) {
    // The service would still answer with the release. The open fails because the environment's
    // `release_for_file` finds nothing under this fileId.
    env.set_stored(std::nullopt);
    EXPECT_EQ(outcome(open()), "CONTENT_RELEASE_CHANGED");

    // Built on the same environment, it serves the releases URL again, now without a catalog. The
    // open then hands back only the notes: no session, and no error code either.
    MiniService plain(env, false);
    env.set_stored(plain.stored);
    const auto notes = open(std::nullopt, "en");
    ASSERT_TRUE(notes) << outcome(notes);
    EXPECT_EQ(notes->dump(), R"({"releaseNotes":{"en":"Fixes.","zh-CN":"修复了若干问题。"},"displayedLocale":"en"})");
}

TEST_F(ContentSessionTest, ADocumentThatIsGoneLeavesTheNotes) {
    // Only the document fails; the release itself still verifies. The open therefore succeeds with
    // the notes and carries the reason in `errorCode` instead of failing as a whole.
    env.client.answer(service.entry.url, {404, {}, {}, {}, {}, {}});
    const auto opened = open();
    ASSERT_TRUE(opened) << outcome(opened);
    EXPECT_FALSE(opened->contains("sessionId"));
    EXPECT_EQ((*opened)["errorCode"], "CONTENT_NOT_FOUND");
    EXPECT_EQ((*opened)["displayedLocale"], "zh-CN");
}

TEST_F(ContentSessionTest, AManifestThatExpiresDuringTheOpenOpensNoSession) {
    // Verified one second before its expiry, expired when the session
    // would be made.
    env.now = update::test::kNow + 299;
    // Each reading of the clock returns the current value and then adds a second: the first gives
    // kNow + 299, the second kNow + 300.
    env.tick = 1;
    const auto opened = open();
    ASSERT_TRUE(opened) << outcome(opened);
    EXPECT_FALSE(opened->contains("sessionId"));
    EXPECT_EQ((*opened)["errorCode"], "CONTENT_EXPIRED");
}

TEST_F(ContentSessionTest, SixteenTokensAndSixtyFourLoadsPerSession) {
    const std::string session = open_session();
    std::vector<std::string> tokens;
    // The same poster is loaded sixteen times: tokens are counted per load, not per medium, so a
    // cached blob doesn't save one.
    for (int i = 0; i < 16; ++i) {
        const auto loaded = load(session, test::kPosterId);
        ASSERT_TRUE(loaded) << i << " " << outcome(loaded);
        tokens.push_back((*loaded)["token"].get<std::string>());
    }
    // The id is kept in a variable because the refused load stays on record, and its status is
    // asked for below.
    const std::string seventeenth = new_uuid_v4();
    EXPECT_EQ(outcome(load(session, test::kPosterId, seventeenth)), "CONTENT_LIMIT");
    EXPECT_EQ(status_of(session, seventeenth), "error CONTENT_LIMIT");
    // Giving one token back makes room for exactly one more load.
    EXPECT_TRUE(commands.release("main", session, tokens[0]));
    EXPECT_TRUE(load(session, test::kPosterId));

    // 18 loads so far; cancels of unknown ids count too, up to 64.
    for (int i = 18; i < 64; ++i) EXPECT_TRUE(commands.cancel("main", session, new_uuid_v4()));
    EXPECT_EQ(outcome(load(session, test::kPosterId)), "CONTENT_LIMIT");
}

TEST_F(ContentSessionTest, ASecondOpenSupersedesTheFirst) {
    // The first open waits inside the releases endpoint's answer.
    Gate gate;
    auto answer = test::ok_response("application/json", service.releasesBody);
    // Atomic, because the job's thread sets it while this thread polls it.
    std::atomic<bool> waiting{false};
    answer.beforeRead = [&](size_t) {
        // Only the first reader is held: `exchange` returns false once and true from then on. The
        // second open reads the same scripted answer and must pass, or both would hang.
        if (!waiting.exchange(true)) gate.wait();
    };
    env.client.answer(service.releasesUrl, answer);
    auto first = std::async(std::launch::async, [&] { return open(); });
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Starts only after the first open is known to be held; otherwise this one might be the reader
    // that the gate stops.
    const auto second = open();
    EXPECT_TRUE(second && second->contains("sessionId")) << outcome(second);
    // Fetched before the gate opens, which shows that a superseded open returns at once and does
    // not wait for its blocked download.
    EXPECT_EQ(outcome(first.get()), "CONTENT_CANCELLED");
    gate.open();
    // The cancelled job still reads the held answer, whose hook uses this
    // test's locals.
    env.join();
}

TEST_F(ContentSessionTest, TheThirdLoadWaitsForAPermit) {
    const std::string session = open_session();
    Gate gate;
    std::atomic<int> inside{0};
    // The image and the video are held at their first chunk, so that both loads keep their
    // permits. The poster gets no hook and could finish at once if nothing made it wait.
    for (const std::string& id : {std::string(test::kImageId), std::string(test::kVideoId)}) {
        const std::string& bytes = service.bytes_of(id);
        auto held = test::ok_response(id == test::kImageId ? "image/webp" : "video/mp4", bytes);
        held.beforeRead = [&](size_t chunk) {
            if (chunk == 0) {
                ++inside;
                gate.wait();
            }
        };
        env.client.answer(service.url_of(id), held);
    }
    // The ids are chosen here so that the status of the third load can be asked for while its call
    // is still blocked.
    const std::string a = new_uuid_v4(), b = new_uuid_v4(), c = new_uuid_v4();
    auto first = std::async(std::launch::async, [&] { return load(session, test::kImageId, a); });
    auto second = std::async(std::launch::async, [&] { return load(session, test::kVideoId, b); });
    while (inside < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto third = std::async(std::launch::async, [&] { return load(session, test::kPosterId, c); });
    // Gives the third load time to register its id, since a status query for an unknown id is an
    // error.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A load that waits for a permit already counts as loading, with 0 bytes. Had the poster's
    // 1,000 bytes been let through, the status would read ready.
    EXPECT_EQ(status_of(session, c), "loading");
    EXPECT_EQ((*commands.status("main", session, c))["downloaded"], 0);
    // Must come before the `get` calls, which would otherwise wait forever for the two held loads.
    gate.open();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_TRUE(third.get());
    // The hooks refer to `gate` and `inside`, so no job may outlive this scope.
    env.join();
}

TEST_F(ContentSessionTest, AHiddenWindowClosesEverything) {
    const std::string session = open_session();
    env.set_window({true, true, true});  // minimised
    // `set_window` merely stores the view; the load is what notices it. The refused call also ends
    // the session, as the next check shows.
    EXPECT_EQ(outcome(load(session, test::kImageId)), "CONTENT_UNAVAILABLE");
    env.set_window({true, true, false});
    // Restoring the window doesn't bring the session back; a new open would be needed.
    EXPECT_EQ(outcome(load(session, test::kImageId)), "CONTENT_CANCELLED");
    // With the window visible again, the missing flag alone is enough to refuse an open.
    if (auto m = state.lock()) (*m)->subclassInstalled = false;
    EXPECT_EQ(outcome(open()), "CONTENT_UNAVAILABLE");
}

TEST_F(ContentSessionTest, ARefreshAnnouncesAChangedCatalogOnly) {
    const std::string session = open_session();
    // The same release with the same catalog: nothing to announce.
    apply_release_refresh(state, env, service.stored);
    // Storing an equal release again is no change: the session survives and the next load still
    // works.
    EXPECT_TRUE(env.events_named("release-content-changed").empty());
    EXPECT_TRUE(load(session, test::kPosterId));
    // The same release, another catalog value: announced, session closed.
    update::UpdateRelease changed = service.stored;
    (*changed.releaseContent)["documents"]["zh-CN"]["revision"] = 3.0;  // 3 and 3.0 differ as JSON
    // Only the JSON type of one number differs, 3 against 3.0, and that already counts as another
    // catalog.
    apply_release_refresh(state, env, changed);
    const auto events = env.events_named("release-content-changed");
    ASSERT_EQ(events.size(), 1u);
    // The fileId is the same as before, because the release is still the same one; only its
    // content was replaced.
    EXPECT_EQ(events[0].second, (Json{{"fileId", update::test::kFileId}}));
    EXPECT_EQ(outcome(load(session, test::kPosterId)), "CONTENT_CANCELLED");
}

TEST_F(ContentSessionTest, NotPublishedRejectsTheOpenAndDropsTheRelease) {
    // This open leaves a stored release behind, so that the refused one has something to drop and
    // announce.
    ASSERT_TRUE(open());
    Json windows = update::test::windows_release();
    windows["status"] = "WITHDRAWN";
    // Changes only what the endpoint answers. The environment still lists the release for this
    // fileId, so the refusal below comes from the freshly fetched answer.
    service.serve_release(env, windows);
    EXPECT_EQ(outcome(open()), "CONTENT_NOT_PUBLISHED");
    const auto events = env.events_named("release-content-changed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second["fileId"], update::test::kFileId);
    if (auto m = state.lock()) EXPECT_FALSE((*m)->storedRelease);
}

TEST(ContentCommandTable, ArgumentsAreCheckedBeforeTheCommandRuns) {
    FakeEnvironment env;
    ReleaseContentState state;
    ReleaseContentCommands commands(state, env);
    manager::CommandRouter router;
    // This runner refuses every task. Arguments that pass the checks thus end in
    // CONTENT_UNAVAILABLE, while bad ones must already have failed with their own message.
    add_release_content_commands(router, commands, [](std::function<void()>) { return false; });
    // A missing fileId and one of the wrong type give the same message. A null requestId counts as
    // absent, so that case gets as far as starting the task.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"language":"en"})", "invalid args `fileId` for command `release_content_open`"},
        {R"({"fileId":1,"language":"en"})", "invalid args `fileId` for command `release_content_open`"},
        {R"({"fileId":"f","language":"en","requestId":5})",
         "invalid args `requestId` for command `release_content_open`"},
        {R"({"fileId":"f","language":"en","requestId":null})", "CONTENT_UNAVAILABLE"},  // no task could start
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args);
        manager::CommandResult result;
        router.dispatch("release_content_open", {"main", Json::parse(args)},
                        [&](manager::CommandResult r) { result = std::move(r); });
        // Read right after `dispatch`, so the reply has to arrive before that call returns.
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, error);
    }
    manager::CommandResult closed;
    // Close needs no task, so it succeeds even with the refusing runner. Both of its ids may be
    // left out, and its result is null.
    router.dispatch("release_content_close", {"main", Json::object()},
                    [&](manager::CommandResult r) { closed = std::move(r); });
    EXPECT_TRUE(closed.ok);
    EXPECT_TRUE(closed.value.is_null());
}

}  // namespace
}  // namespace qz::content
