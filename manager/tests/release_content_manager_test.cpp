// Release content in the running manager under Wine, against the local
// release service: the page's commands through the loopback host, the
// release-media route answering from the cache, a second open while a load
// runs, the cache after the manager was killed in the middle of a
// download, the window's visibility subclass, and the update check that
// refuses what the open refuses.
#include "manager/tests/running_manager.h"

#include "testkit/wait_until.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>

namespace qz::manager::test {
namespace {

// The names in the cache folder other than its lock file.
std::vector<std::wstring> cache_names(const std::wstring& folder) {
    // A folder that cannot be opened gives an empty list, because this overload of
    // directory_iterator reports into the error code instead of throwing.
    std::vector<std::wstring> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::wstring name = entry.path().filename().wstring();
        // The lock file is left out so that the counts the tests take cover stored media and part
        // files alone.
        if (name != L".release-content.lock") names.push_back(name);
    }
    return names;
}

// Tells whether a download has left its partial file in the cache. The length test comes first so
// that the subtraction cannot wrap for a short name; it also asks for at least one character
// before the suffix, so "a.part" counts and ".part" does not.
bool has_part(const std::wstring& folder) {
    for (const std::wstring& name : cache_names(folder))
        if (name.size() > 5 && name.substr(name.size() - 5) == L".part") return true;
    return false;
}

// The open's session id after a check (empty on failure).
std::string check_and_open(RunningManager& m, Json* session = nullptr) {
    // The check goes before the open in the same manager. Failures are recorded with EXPECT, since
    // ASSERT returns without a value and does not compile in a function that returns a string; the
    // caller tests the returned id instead.
    const Json status = m.call("software_update_check");
    EXPECT_EQ(error_of(status), "") << status.dump();
    const Json opened =
        m.call("release_content_open", {{"fileId", kStandardFileId}, {"language", "zh-CN"}, {"requestId", new_uuid()}});
    EXPECT_TRUE(opened.contains("sessionId")) << opened.dump();
    if (session) *session = opened;
    return opened.value("sessionId", "");
}

// The default request id is evaluated at each call, so loads that do not name one get a new id
// each. A test that wants to ask for the status of a load passes its own id and keeps it.
Json load(RunningManager& m, const std::string& session, const std::string& resource,
          const std::string& request = new_uuid()) {
    return m.call("release_content_load", {{"sessionId", session}, {"resourceId", resource}, {"requestId", request}});
}

// Finds a header by the line break before it, so a name cannot match inside a longer one. The
// comparison is case-sensitive and a missing header gives an empty text. The 4 covers the line
// break and the ": ", so "Content-Type" with its 12 characters puts the value 16 past the match.
// If no line break follows, the huge count makes substr take the rest.
std::string header_of(const HttpAnswer& a, const std::string& name) {
    const size_t at = a.headers.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 4;
    return a.headers.substr(start, a.headers.find("\r\n", start) - start);
}

// GoogleTest builds a new fixture for each test, so the folder is asked for anew each time. A test
// that starts two managers passes both the same folder, and that is how they share a cache.
class ReleaseContentManager : public ::testing::Test {
protected:
    std::wstring cache = fresh_folder(L"release-content");
    StandardMedia media;

    // The scenario is a file in the service's state folder and outlives a test. Writing the
    // standard one first removes the faults that an earlier test put there.
    void SetUp() override { service().write_scenario(standard_scenario()); }

    // A stored medium is looked up under the digest that the document gives for it, so a test can
    // read the file without asking the manager.
    std::wstring blob(const std::string& sha) const { return cache + L"\\" + wide(sha) + L".blob"; }
};

TEST_F(ReleaseContentManager, AReleaseIsFetchedVerifiedCachedAndItsMediaServedToThePage) {
    RunningManager m(cache);
    ASSERT_TRUE(m.ready());
    Json opened;
    const std::string session = check_and_open(m, &opened);
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(opened["releaseNotes"]["zh-CN"], "修复了若干问题。");
    std::map<std::string, Json> resources;
    // Keyed by id, so the checks below can pick a medium by its StandardMedia name, whatever the
    // order in the document.
    for (const Json& r : opened["document"]["resources"]) resources[r["id"].get<std::string>()] = r;
    ASSERT_EQ(resources.size(), 4u);

    // Each medium is downloaded once (the log serves the whole program).
    std::map<std::string, std::string> urls, tokens;
    for (const auto& [id, r] : resources) {
        const std::string url = r["url"].get<std::string>();
        // The URL is cut at "/assets/" because the log is searched by request target and the host
        // is not needed for that. The count is taken before the load, so the check after it sees
        // this load's requests alone.
        const size_t before = service().count_requests(url.substr(url.find("/assets/")));
        const Json loaded = load(m, session, id);
        ASSERT_TRUE(loaded.contains("url")) << id << " " << loaded.dump();
        urls[id] = loaded["url"].get<std::string>();
        tokens[id] = loaded["token"].get<std::string>();
        EXPECT_EQ(service().count_requests(url.substr(url.find("/assets/"))), before + 1);
    }

    const std::string origin = "Origin: " + m.origin() + "\r\n";
    // The file in the cache is the reference for the answers below. Comparing the body with it
    // shows that the route serves the bytes stored under the document's digest.
    const std::string image = read_file(blob(resources[media.image]["sha256"].get<std::string>()));
    ASSERT_EQ(image.size(), 300'000u);
    const HttpAnswer whole = m.media("GET", urls[media.image], origin);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(header_of(whole, "Content-Type"), "image/webp");
    EXPECT_EQ(header_of(whole, "Access-Control-Allow-Origin"), m.origin());
    EXPECT_TRUE(whole.body == image);

    const std::string video = read_file(blob(resources[media.video]["sha256"].get<std::string>()));
    ASSERT_EQ(video.size(), 6'000'000u);
    // An open-ended range is answered in pieces of at most 4 MiB: 4,194,304 bytes are positions 0
    // to 4194303. The next request starts at 4194304 and gets the remaining 1,805,696 of the
    // 6,000,000 bytes, which fit in one piece.
    const HttpAnswer first = m.media("GET", urls[media.video], origin + "Range: bytes=0-\r\n");
    EXPECT_EQ(first.status, 206);
    EXPECT_EQ(header_of(first, "Content-Type"), "video/mp4");
    EXPECT_EQ(header_of(first, "Content-Range"), "bytes 0-4194303/6000000");
    EXPECT_TRUE(first.body == video.substr(0, 4'194'304));
    const HttpAnswer rest = m.media("GET", urls[media.video], origin + "Range: bytes=4194304-\r\n");
    EXPECT_EQ(header_of(rest, "Content-Range"), "bytes 4194304-5999999/6000000");
    EXPECT_TRUE(rest.body == video.substr(4'194'304));
    // A suffix range counts from the end: the last 100 of the poster's 500 bytes are positions 400
    // to 499.
    const HttpAnswer suffix = m.media("GET", urls[media.poster], origin + "Range: bytes=-100\r\n");
    EXPECT_EQ(header_of(suffix, "Content-Range"), "bytes 400-499/500");
    const HttpAnswer head = m.media("HEAD", urls[media.video], origin);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(header_of(head, "Content-Length"), "6000000");
    EXPECT_TRUE(head.body.empty());

    // The route wants the page's own origin, so a missing and a foreign Origin are both refused,
    // for a URL that was answered with 200 above. Position 600 lies past the poster's 500 bytes,
    // hence 416.
    EXPECT_EQ(m.media("GET", urls[media.image], "").status, 403);
    EXPECT_EQ(m.media("GET", urls[media.image], "Origin: http://elsewhere.localhost\r\n").status, 403);
    EXPECT_EQ(m.media("GET", urls[media.poster], origin + "Range: bytes=600-\r\n").status, 416);
    // A null value is the success answer here, since call turns a refusal into an object with
    // "error". Releasing the token ends its URL: the same request that gave 200 now gives 410,
    // although the session is still open.
    EXPECT_EQ(m.call("release_content_release", {{"sessionId", session}, {"token", tokens[media.image]}}), Json());
    EXPECT_EQ(m.media("GET", urls[media.image], origin).status, 410);
    // The link of the document only.
    EXPECT_EQ(error_of(m.call("release_content_open_link",
                              {{"sessionId", session}, {"href", "https://www.qzlab.com.cn/help/elsewhere"}})),
              "CONTENT_INVALID");
}

TEST_F(ReleaseContentManager, ASecondOpenWhileALoadRunsCancelsTheLoad) {
    Json scenario = standard_scenario();
    scenario["faults"][media.video] = {{"rate", 400'000}};  // 6 MB over 15 s
    service().write_scenario(scenario);
    RunningManager m(cache);
    ASSERT_TRUE(m.ready());
    const std::string session = check_and_open(m);
    const std::string request = new_uuid();
    // The call blocks until its reply comes, so it runs on a second thread while this one polls
    // the status. The future is declared after the manager and is therefore destroyed first; its
    // destructor waits for the thread, so an early return cannot leave the call using a destroyed
    // manager.
    auto running = std::async(std::launch::async, [&] { return load(m, session, media.video, request); });
    ASSERT_TRUE(testkit::wait_until(
        [&] {
            const Json s = m.call("release_content_status", {{"sessionId", session}, {"requestId", request}});
            // An answer without the member, such as an error before the load is known, counts as 0
            // and the polling goes on.
            return s.value("downloaded", 0u) > 0;
        },
        20000, 50));
    EXPECT_TRUE(has_part(cache));

    // No cancel command is sent; the first session ends through this second check and open alone.
    const std::string second = check_and_open(m);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, session);
    // Both views of the old load must agree: the call that was waiting for it and a later status
    // request with the same ids.
    EXPECT_EQ(error_of(running.get()), "CONTENT_CANCELLED");
    EXPECT_EQ(error_of(m.call("release_content_status", {{"sessionId", session}, {"requestId", request}})),
              "CONTENT_CANCELLED");
    // The load's worker ends at its next chunk and takes its part file along.
    EXPECT_TRUE(testkit::wait_until([&] { return !has_part(cache); }, 5000, 50));
    // The new session loads on.
    EXPECT_TRUE(load(m, second, media.poster).contains("token"));
}

TEST_F(ReleaseContentManager, TheCacheSurvivesTheManagerKilledInTheMiddleOfADownload) {
    // Gives the picture's URL from "/assets/" on, the form in which count_requests looks for it in
    // the logged targets.
    const auto image_path = [&](const Json& opened) {
        for (const Json& r : opened["document"]["resources"])
            if (r["id"] == media.image)
                return r["url"].get<std::string>().substr(r["url"].get<std::string>().find("/assets/"));
        return std::string();
    };
    Json opened;
    // The service serves the whole test program: its log counts from here.
    size_t image_before = 0;
    {
        Json scenario = standard_scenario();
        // At 300,000 bytes a second the 6 MB video needs 20 seconds, while the 100,000 bytes
        // waited for below arrive in about a third of a second. The kill thus falls well inside
        // the download.
        scenario["faults"][media.video] = {{"rate", 300'000}};
        service().write_scenario(scenario);
        RunningManager m(cache);
        ASSERT_TRUE(m.ready());
        const std::string session = check_and_open(m, &opened);
        image_before = service().count_requests(image_path(opened));
        // The picture is complete before the video starts, so the kill leaves one finished file
        // and one partial file behind.
        ASSERT_TRUE(load(m, session, media.image).contains("token"));
        const std::string request = new_uuid();
        // Its reply never comes: the wait ends by its own time.
        auto running = std::async(std::launch::async, [&] {
            return m.call("release_content_load",
                          {{"sessionId", session}, {"resourceId", media.video}, {"requestId", request}}, 4000);
        });
        ASSERT_TRUE(testkit::wait_until(
            [&] {
                const Json s = m.call("release_content_status", {{"sessionId", session}, {"requestId", request}});
                return s.value("downloaded", 0u) > 100'000;
            },
            3000, 50));
        // The launch alone is dropped. The page client has to stay, because the thread behind the
        // future is still inside a call on it.
        m.launch.reset();  // killed: nothing of the manager runs its clean-up
        running.wait();
    }
    EXPECT_TRUE(has_part(cache));
    const size_t image_requests = service().count_requests(image_path(opened));
    EXPECT_EQ(image_requests, image_before + 1);

    // Without the rate fault the second manager can load the video in full at normal speed.
    service().write_scenario(standard_scenario());
    RunningManager again(cache);
    ASSERT_TRUE(again.ready());
    const std::string session = check_and_open(again);
    // The stored picture is served from the cache; the left-over part is gone.
    ASSERT_TRUE(load(again, session, media.image).contains("token"));
    // An unchanged count shows that the second manager took the picture from the folder and did
    // not ask the service again.
    EXPECT_EQ(service().count_requests(image_path(opened)), image_requests);
    const Json video = load(again, session, media.video);
    EXPECT_TRUE(video.contains("token")) << video.dump();
    EXPECT_FALSE(has_part(cache));
    // The two names are the picture kept from the first manager and the video loaded by the
    // second; the lock file is not counted.
    EXPECT_EQ(cache_names(cache).size(), 2u);
}

TEST_F(ReleaseContentManager, MinimisingTheWindowClosesTheSessionAndRestoringOpensNothing) {
    RunningManager m(cache);
    ASSERT_TRUE(m.ready());
    const std::string session = check_and_open(m);
    const std::string request = new_uuid();
    // The load succeeds first, so the cancelled status further down can come from the closing of
    // the session and not from a failed load.
    ASSERT_TRUE(load(m, session, media.poster, request).contains("token"));
    const HWND main = find_main_window();
    ShowWindow(main, SW_MINIMIZE);
    // The event is awaited before the status is asked, as it tells that the manager has handled
    // the change of the window.
    EXPECT_TRUE(m.page->wait_event("release-content-visibility"));
    EXPECT_EQ(error_of(m.call("release_content_status", {{"sessionId", session}, {"requestId", request}})),
              "CONTENT_CANCELLED");
    // Minimised, the window check refuses.
    EXPECT_EQ(error_of(m.call("release_content_open", {{"fileId", kStandardFileId}, {"language", "en"}})),
              "CONTENT_UNAVAILABLE");
    ShowWindow(main, SW_RESTORE);
    EXPECT_TRUE(m.page->wait_event("release-content-visibility"));
    // The minimised session stays closed, so the page has to check and open again to get a new
    // one.
    EXPECT_TRUE(check_and_open(m).size() > 0);
}

TEST_F(ReleaseContentManager, TheUpdateCheckRefusesAnAnswerThatTheOpenRefuses) {
    Json scenario = standard_scenario();
    // This fault is the one difference from the standard scenario, so both refusals below go back
    // to the content type. The two commands report it under different codes.
    scenario["faults"]["releases"] = {{"contentType", "application/json;charset=utf-8"}};
    service().write_scenario(scenario);
    RunningManager m(cache);
    ASSERT_TRUE(m.ready());
    EXPECT_EQ(error_of(m.call("software_update_check")), "UPDATE_NETWORK_FAILED");
    EXPECT_EQ(error_of(m.call("release_content_open", {{"fileId", kStandardFileId}, {"language", "zh-CN"}})),
              "CONTENT_RELEASE_CHANGED");
}

}  // namespace
}  // namespace qz::manager::test
