// The release-media scheme as a function of its request: the refusals at
// the door (403, 503), the token checks (410), ranges and their 4 MiB cut
// (206, 416), HEAD, and the exact header lists.
#include "manager/release_content/media/release_media_scheme.h"
#include "manager/release_content/session/content_commands.h"
#include "manager/release_content/session/request_id.h"
#include "manager/release_content/session/tests/fake_environment.h"

#include <gtest/gtest.h>

#include <deque>

namespace qz::content {
namespace {

using test::FakeEnvironment;
using test::MiniService;

constexpr char kOrigin[] = "http://qzvcam-manager.localhost";
using Headers = std::vector<std::pair<std::string, std::string>>;

class ReleaseMediaTest : public ::testing::Test {
protected:
    FakeEnvironment env;
    ReleaseContentState state;
    ReleaseContentCommands commands{state, env};
    MiniService service{env, true, 10'000'000};
    std::string session, videoToken, posterToken;

    // Jobs wait here until the test runs them.
    std::deque<std::function<void()>> held;
    BlockingRunner hold = [this](std::function<void()> job) {
        held.push_back(std::move(job));
        return true;
    };
    BlockingRunner now = [](std::function<void()> job) {
        job();
        return true;
    };

    void SetUp() override {
        env.set_stored(service.stored);
        if (auto m = state.lock()) (*m)->subclassInstalled = true;
        const auto opened = commands.open("main", OpenArgs{update::test::kFileId, "zh-CN", std::nullopt});
        ASSERT_TRUE(opened);
        session = (*opened)["sessionId"].get<std::string>();
        videoToken = token_of(test::kVideoId);
        posterToken = token_of(test::kPosterId);
    }

    std::string token_of(const char* resource) {
        const auto loaded = commands.load("main", LoadArgs{session, resource, new_uuid_v4()});
        EXPECT_TRUE(loaded);
        return loaded ? (*loaded)["token"].get<std::string>() : std::string();
    }

    MediaRequest request(const std::string& token, HttpHeaders headers = {{"Origin", kOrigin}},
                         const std::string& method = "GET") const {
        return MediaRequest{"main", method, "release-media://localhost/" + session + "/" + token, std::move(headers),
                            false};
    }

    MediaResponse serve(const MediaRequest& r, const BlockingRunner& run) {
        std::optional<MediaResponse> answer;
        release_media_protocol(state, kOrigin, run, r, [&](MediaResponse m) { answer = std::move(m); });
        return answer ? std::move(*answer) : MediaResponse{-1, {}, {}};
    }
    MediaResponse serve(const MediaRequest& r) { return serve(r, now); }
};

TEST_F(ReleaseMediaTest, RangesAreServedInPiecesOfAtMost4MiB) {
    const MediaResponse r = serve(request(videoToken, {{"Origin", kOrigin}, {"Range", "bytes=0-"}}));
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.headers, (Headers{{"Content-Type", "video/mp4"},
                                  {"Content-Length", "4194304"},
                                  {"Accept-Ranges", "bytes"},
                                  {"X-Content-Type-Options", "nosniff"},
                                  {"Cache-Control", "no-store"},
                                  {"Access-Control-Allow-Origin", kOrigin},
                                  {"Vary", "Origin"},
                                  {"Content-Range", "bytes 0-4194303/10000000"}}));
    EXPECT_EQ(r.body, service.video.substr(0, 4'194'304));

    const MediaResponse tail = serve(request(videoToken, {{"Origin", kOrigin}, {"Range", "bytes=9999000-"}}));
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, service.video.substr(9'999'000));

    const MediaResponse suffix = serve(request(posterToken, {{"Origin", kOrigin}, {"Range", "bytes=-500"}}));
    EXPECT_EQ(suffix.status, 206);
    EXPECT_EQ(suffix.headers.back(), (std::pair<std::string, std::string>{"Content-Range", "bytes 500-999/1000"}));
    EXPECT_EQ(suffix.body, service.poster.substr(500));

    const MediaResponse whole = serve(request(posterToken));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers.size(), 7u);
    EXPECT_EQ(whole.body, service.poster);

    const MediaResponse head = serve(request(videoToken, {{"Origin", kOrigin}}, "HEAD"));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers[1], (std::pair<std::string, std::string>{"Content-Length", "10000000"}));
    EXPECT_TRUE(head.body.empty());
}

TEST_F(ReleaseMediaTest, UnsatisfiableOrMalformedRangesTell416WithTheSize) {
    for (const char* range : {"bytes=2000-", "items=0-1", "bytes=0-1,5-6", "bytes=-0"}) {
        SCOPED_TRACE(range);
        const MediaResponse r = serve(request(posterToken, {{"Origin", kOrigin}, {"Range", range}}));
        EXPECT_EQ(r.status, 416);
        EXPECT_EQ(r.headers, (Headers{{"Content-Length", "0"},
                                      {"Cache-Control", "no-store"},
                                      {"X-Content-Type-Options", "nosniff"},
                                      {"Content-Range", "bytes */1000"}}));
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(ReleaseMediaTest, TheDoorRefusesWith403) {
    const std::string base = "release-media://localhost/" + session + "/";
    const auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    struct Case {
        const char* name;
        MediaRequest request;
    };
    const HttpHeaders origin{{"Origin", kOrigin}};
    const Case cases[] = {
        {"another window", {"other", "GET", base + posterToken, origin, false}},
        {"POST", {"main", "POST", base + posterToken, origin, false}},
        {"a body", {"main", "GET", base + posterToken, origin, true}},
        {"no origin", {"main", "GET", base + posterToken, {}, false}},
        {"another origin", {"main", "GET", base + posterToken, {{"Origin", "http://evil.localhost"}}, false}},
        {"two origins", {"main", "GET", base + posterToken, {{"Origin", kOrigin}, {"Origin", kOrigin}}, false}},
        {"upper-case token", {"main", "GET", base + upper(posterToken), origin, false}},
        {"a third segment", {"main", "GET", base + posterToken + "/x", origin, false}},
        {"another scheme",
         {"main", "GET", "http://release-media.localhost/" + session + "/" + posterToken, origin, false}},
        {"two ranges",
         {"main",
          "GET",
          base + posterToken,
          {{"Origin", kOrigin}, {"Range", "bytes=0-"}, {"range", "bytes=0-"}},
          false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaResponse r = serve(c.request);
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.headers.size(), 3u);
    }
}

TEST_F(ReleaseMediaTest, AReleasedTokenOrAClosedSessionAnswers410) {
    EXPECT_EQ(serve(request(posterToken)).status, 200);
    EXPECT_EQ(serve(request(new_uuid_v4())).status, 410);
    ASSERT_TRUE(commands.release("main", session, posterToken));
    EXPECT_EQ(serve(request(posterToken)).status, 410);

    // Released while the read waits for the pool: the read is never sent.
    MediaResponse late{-1, {}, {}};
    release_media_protocol(state, kOrigin, hold, request(videoToken), [&](MediaResponse m) { late = std::move(m); });
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(commands.close("main", std::nullopt, std::nullopt));
    held.front()();
    EXPECT_EQ(late.status, 410);
    EXPECT_TRUE(late.body.empty());
}

TEST_F(ReleaseMediaTest, AThirdRequestWhileTwoReadsRunAnswers503) {
    std::vector<MediaResponse> answers;
    for (int i = 0; i < 3; ++i)
        release_media_protocol(state, kOrigin, hold, request(posterToken),
                               [&](MediaResponse m) { answers.push_back(std::move(m)); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 503);
    while (!held.empty()) {
        held.front()();
        held.pop_front();
    }
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1].status, 200);
    EXPECT_EQ(answers[2].status, 200);
    // Both permits are back.
    EXPECT_EQ(serve(request(posterToken)).status, 200);
    EXPECT_EQ(state.servingPermits.available(), 2u);
}

}  // namespace
}  // namespace qz::content
