// The fetching steps over a scripted client: every length rule counted by
// our own bytes (chunked bodies without a length included), a medium
// refused at the chunk that passes its size, transport failures and a
// reached stop, and the cache left without a part file.
#include "manager/release_content/blob_cache/tests/fake_cache_files.h"
#include "manager/release_content/fetch/release_fetch.h"
#include "manager/release_content/http/tests/fake_http_client.h"
#include "manager/release_content/tests/document_fixture.h"

#include <gtest/gtest.h>

namespace qz::content {
namespace {

using test::FakeCacheFileSystem;
using test::FakeHttpClient;
using test::ScriptedResponse;

const manager::ReleaseHosts& hosts() { return test::test_hosts(); }
const std::string kReleasesUrl = "https://" + test::test_hosts().apiHost + kReleasesPath;
// Time-outs here are scripted as HttpFailure::Timeout rather than waited for, so the durations
// stay at their defaults.
const HttpTimeouts kTimeouts{};

// Flattens a result to "ok" or its code's text, so that one string comparison covers success and
// failure and a failed check prints the code.
template <class T>
std::string outcome(const ContentResult<T>& r) {
    return r ? "ok" : std::string(content_error_text(r.error()));
}

// Carries no Content-Length, so the header rules have no length to refuse and the outcome depends
// on the bytes counted while reading.
ScriptedResponse chunked(const std::string& type, std::vector<std::string> chunks) {
    return {200, {{"Content-Type", type}, {"Transfer-Encoding", "chunked"}}, std::move(chunks), {}, {}, {}};
}

// Covers both ends of the length rule. Without a length the limit decides: two chunks of 65,536
// make 131,072 and pass, one more byte gives CONTENT_LIMIT. With a length of 10, bodies of 9 and
// 11 are both far below the limit, so they are read to the end and fail on the comparison
// afterwards.
TEST(ReleasesAnswer, CountsItsOwnBytes) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        const char* expected;
    };
    const std::string json = "application/json";
    const std::string full(131'072, 'x');
    const Case cases[] = {
        {"131072 in chunks without a length", chunked(json, {full.substr(0, 65'536), full.substr(65'536)}), "ok"},
        {"one byte more without a length", chunked(json, {full, "x"}), "CONTENT_LIMIT"},
        {"announced 10, sent 9",
         {200, {{"Content-Type", json}, {"Content-Length", "10"}}, {"123456789"}, {}, {}, {}},
         "CONTENT_INTEGRITY"},
        {"announced 10, sent 11",
         {200, {{"Content-Type", json}, {"Content-Length", "10"}}, {"12345678901"}, {}, {}, {}},
         "CONTENT_INTEGRITY"},
        {"a read times out", {200, {{"Content-Type", json}}, {"{"}, {}, HttpFailure::Timeout, {}}, "CONTENT_TIMEOUT"},
        {"the connection breaks", {200, {{"Content-Type", json}}, {}, HttpFailure::Network, {}, {}}, "CONTENT_NETWORK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpClient http;
        http.answer(kReleasesUrl, c.response);
        const auto answer = fetch_releases_answer(http, hosts(), kTimeouts, Stop());
        EXPECT_EQ(outcome(answer), c.expected);
        // The one case that succeeds sends `full`, so the answer must be its two chunks joined in
        // order.
        if (answer) EXPECT_EQ(*answer, full);
    }
}

TEST(ReleasesAnswer, SendsTheAcceptAndNothingAfterACancel) {
    FakeHttpClient http;
    http.answer(kReleasesUrl, test::ok_response("application/json", "{}"));
    ASSERT_TRUE(fetch_releases_answer(http, hosts(), kTimeouts, Stop()));
    ASSERT_EQ(http.sent().size(), 1u);
    EXPECT_EQ(http.sent()[0].accept, "application/json");

    // The token is cancelled before the call and the deadline is the latest time point there is,
    // so the cancel alone can end this fetch.
    const auto token = CancelToken::make();
    token->cancel();
    EXPECT_EQ(outcome(fetch_releases_answer(http, hosts(), kTimeouts, Stop({token}, Clock::time_point::max()))),
              "CONTENT_CANCELLED");
    // Still the one request of the first fetch: `send` looks at the stop before it calls the
    // client.
    EXPECT_EQ(http.requests(kReleasesUrl), 1u);
}

// The entry is made from the very bytes served, so each refusal comes from the one thing its case
// changes. A wrong type, status or announced length of 12 is refused from the status and headers;
// the short and the long body have no length and fail by count, before the document is validated.
TEST(ContentDocument, ExactSizeOrIntegrity) {
    const std::string bytes = test::document_json().dump();
    const ContentEntry entry = test::entry_for(bytes);
    const std::string type = "application/json; charset=utf-8";
    struct Case {
        const char* name;
        ScriptedResponse response;
        const char* expected;
    };
    const Case cases[] = {
        {"as served", test::ok_response(type, bytes), "ok"},
        {"without charset", test::ok_response("application/json", bytes), "CONTENT_INVALID"},
        {"gone", {410, {}, {}, {}, {}, {}}, "CONTENT_NOT_FOUND"},
        {"one byte short", chunked(type, {bytes.substr(1)}), "CONTENT_INTEGRITY"},
        {"one byte past", chunked(type, {bytes, "\n"}), "CONTENT_INTEGRITY"},
        {"another length",
         {200, {{"Content-Type", type}, {"Content-Length", "12"}}, {bytes}, {}, {}, {}},
         "CONTENT_INTEGRITY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpClient http;
        http.answer(entry.url, c.response);
        EXPECT_EQ(outcome(fetch_content_document(http, entry, test::expected_binding(), hosts(), kTimeouts, Stop())),
                  c.expected);
    }
    // The nearest sizes outside 1..65,536. They are refused before `send`, which is why the client
    // must have seen no request.
    for (const uint64_t size : {uint64_t{0}, uint64_t{65'537}}) {
        FakeHttpClient http;
        ContentEntry odd = entry;
        odd.sizeBytes = size;
        EXPECT_EQ(outcome(fetch_content_document(http, odd, test::expected_binding(), hosts(), kTimeouts, Stop())),
                  "CONTENT_LIMIT");
        EXPECT_TRUE(http.sent().empty());
    }
}

// Changes one property at a time from a valid key. The largest video size passes and one byte more
// fails; a digest in upper case fails although its length is right; last, an unknown type fails
// with its own code while the digest and size are valid again.
TEST(MediaCacheKey, KindBySha256AndSize) {
    MediaResource r;
    r.mimeType = "video/mp4";
    r.sha256 = std::string(64, 'a');
    r.sizeBytes = kMaxVideoBytes;
    EXPECT_EQ(outcome(media_cache_key(r)), "ok");
    r.sizeBytes = kMaxVideoBytes + 1;
    EXPECT_EQ(outcome(media_cache_key(r)), "CONTENT_CACHE");
    r.sizeBytes = 10;
    r.sha256 = std::string(64, 'A');
    EXPECT_EQ(outcome(media_cache_key(r)), "CONTENT_CACHE");
    r.sha256 = std::string(64, 'a');
    r.mimeType = "image/png";
    EXPECT_EQ(outcome(media_cache_key(r)), "CONTENT_INVALID");
}

// Runs a whole load against a fake file system. The members depend on each other in the order of
// their declaration: `cache` uses `fs`, and `resource` takes its digest and size from `bytes`, so
// they must not be reordered.
class MediaDownload : public ::testing::Test {
protected:
    std::shared_ptr<FakeCacheFileSystem> fs = std::make_shared<FakeCacheFileSystem>();
    std::shared_ptr<BlobCache> cache = *open_blob_cache(L"C:\\data\\release-content", fs);
    // 100,003 bytes, more than one 65,536-byte buffer, so a complete download takes at least two
    // reads.
    const std::string bytes = std::string(100'000, 'm') + "end";
    MediaResource resource = [this] {
        MediaResource r;
        r.id = test::kImageId;
        r.mimeType = "image/webp";
        r.sha256 = sha256_hex(bytes);
        r.sizeBytes = bytes.size();
        r.url = "https://" + hosts().downloadsHost + "/assets/rivu/" + r.id + "/" + r.sha256 + ".webp";
        return r;
    }();

    // Each count reported during the download, in order; the tests read from it how far the writer
    // got.
    std::vector<uint64_t> progress;

    // Goes through begin, download and commit as a caller would. The writer is local, so on a
    // failure it is destroyed before this returns, and the tests can then look for a leftover part
    // file.
    std::string run(FakeHttpClient& http, const Stop& stop = Stop()) {
        auto writer = begin_blob(*cache, *media_cache_key(resource));
        EXPECT_TRUE(writer && writer->pending());
        auto done = download_media_resource(
            http, resource, *writer, [&](uint64_t n) { progress.push_back(n); }, kTimeouts, stop);
        if (!done) return std::string(content_error_text(done.error()));
        // Reached when the length was right; a wrong digest has to show up here, as the download
        // itself compares none.
        auto handle = commit_blob(*writer);
        return handle ? "ok" : std::string(content_error_text(content_error_of(handle.error())));
    }

    // Looks for names that end in the five characters ".part" and have something before them.
    bool part_left() const {
        for (const std::wstring& name : fs->names(L"C:\\data\\release-content"))
            if (name.size() > 5 && name.substr(name.size() - 5) == L".part") return true;
        return false;
    }
};

TEST_F(MediaDownload, StreamsIntoTheCacheWithProgress) {
    FakeHttpClient http;
    http.answer(resource.url, {200,
                               {{"Content-Type", "image/webp"}, {"Content-Length", std::to_string(bytes.size())}},
                               {bytes.substr(0, 70'000), bytes.substr(70'000)},
                               {},
                               {},
                               {}});
    EXPECT_EQ(run(http), "ok");
    // The first scripted chunk of 70,000 is larger than the buffer, so it takes two reads: 65,536,
    // then 4,464 more to 70,000. The second chunk adds 30,003 and ends at 100,003.
    EXPECT_EQ(progress, (std::vector<uint64_t>{65'536, 70'000, bytes.size()}));
    EXPECT_EQ(http.sent()[0].accept, "image/webp");
}

TEST_F(MediaDownload, ABodyOneBytePastIsRefusedAtThatChunk) {
    FakeHttpClient http;
    // Close-delimited: no length, the last chunk carries one byte too many;
    // a chunk after it would never be read.
    http.answer(resource.url, {200, {{"Content-Type", "image/webp"}}, {bytes, "x", "never read"}, {}, {}, {}});
    EXPECT_EQ(run(http), "CONTENT_INTEGRITY");
    // The extra byte would make the count 100,004. It is refused before the write and the progress
    // call, so the last report stays at the full size.
    EXPECT_EQ(progress.back(), bytes.size());
    EXPECT_EQ(http.reads(), 3u);  // 65536, the rest, then the extra byte
    EXPECT_FALSE(part_left());
}

TEST_F(MediaDownload, EveryOtherRefusalLeavesNoPart) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        const char* expected;
    };
    std::string flipped = bytes;
    // One bit changes and the length does not, so this body passes the count and is refused for
    // its digest.
    flipped[5] ^= 0x01;
    // A length announced as 100,002, a wrong type and a redirect are refused before the body is
    // read. The short body, the stall and the wrong digest fail with a writer that has already
    // taken bytes, which is the harder case for leaving no part file.
    const Case cases[] = {
        {"one short at the end", chunked("image/webp", {bytes.substr(0, bytes.size() - 1)}), "CONTENT_INTEGRITY"},
        {"announced one short",
         {200, {{"Content-Type", "image/webp"}, {"Content-Length", std::to_string(bytes.size() - 1)}}, {bytes}},
         "CONTENT_INTEGRITY"},
        {"digest", chunked("image/webp", {flipped}), "CONTENT_INTEGRITY"},
        {"type", chunked("image/jpeg", {bytes}), "CONTENT_INVALID"},
        {"redirect", {302, {{"Location", "https://elsewhere/x"}}, {}}, "CONTENT_INVALID"},
        {"stall",
         {200, {{"Content-Type", "image/webp"}}, {bytes.substr(0, 10)}, {}, HttpFailure::Timeout, {}},
         "CONTENT_TIMEOUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpClient http;
        http.answer(resource.url, c.response);
        EXPECT_EQ(run(http), c.expected);
        EXPECT_FALSE(part_left());
    }
}

// Pins down where a cancel takes effect: between reads, never inside a chunk that has already
// arrived.
TEST_F(MediaDownload, ACancelEndsItAtTheNextChunk) {
    FakeHttpClient http;
    const auto token = CancelToken::make();
    ScriptedResponse slow = chunked("image/webp", {bytes.substr(0, 1000), bytes.substr(1000)});
    // Cancelled while the second read waits: that read's bytes are the
    // last ones taken.
    slow.beforeRead = [token](size_t chunk) {
        if (chunk == 1) token->cancel();
    };
    http.answer(resource.url, slow);
    EXPECT_EQ(run(http, Stop({token}, Clock::time_point::max())), "CONTENT_CANCELLED");
    // The second scripted chunk holds 99,003 bytes, but a read takes at most one buffer, so the
    // count goes from 1,000 to 66,536. The stop is then seen before a third read.
    EXPECT_EQ(progress, (std::vector<uint64_t>{1000, 1000 + kBodyChunk}));
    EXPECT_EQ(http.reads(), 2u);
    EXPECT_FALSE(part_left());
}

}  // namespace
}  // namespace qz::content
