// Release content fetched over WinHTTP under Wine from the local release
// service (run-with-release-service.sh starts it beside this test): a
// release with notes, pictures and a video fetched, verified and cached;
// each fetching rule refused with its code, with nothing left in the cache;
// a certificate for another host and one from an untrusted CA; a cancel in
// the middle of a body, which the caller sees at once while the worker
// ends at its next chunk.
#include "manager/release_content/blob_cache/win_cache_files.h"
#include "manager/release_content/fetch/release_fetch.h"
#include "manager/release_content/http/win_http_client.h"
#include "manager/release_content/task/race.h"
#include "manager/tests/release_service/release_service_client.h"
#include "manager/update_manifest/signed_manifest.h"

#include "testkit/wait_until.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

namespace qz::content {
namespace {

using manager::test::ReleaseService;
using manager::test::StandardMedia;
using namespace std::chrono_literals;

// Read from the environment at the first call and shared by all tests of this program afterwards.
const ReleaseService& service() {
    static const ReleaseService s = ReleaseService::from_environment();
    return s;
}

// The process id keeps parallel runs apart, and the serial keeps the tests of one run apart, so a
// test starts without another's blobs. The temporary path already ends in a backslash, so the name
// is simply appended.
std::wstring fresh_folder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int serial = 0;
    const std::wstring folder = std::wstring(temp) + L"qz-fetch-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(++serial) + L"-" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Widens byte by byte, which is right for ASCII alone, such as the hexadecimal digests that become
// file names here.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Whole seconds since the Unix epoch, passed to the manifest check as the current time.
uint64_t now_seconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

template <class T>
std::string outcome(const ContentResult<T>& r) {
    return r ? "ok" : std::string(content_error_text(r.error()));
}

// Gives each test a real client, an empty cache folder and a document fetched through the whole
// chain, so that the tests start from resources the service really offers.
class ReleaseFetchWine : public ::testing::Test {
protected:
    manager::ReleaseSettings settings = service().settings();
    WinHttpClient http;
    // Connect, read and whole request, in that order. The read time-out of 1.5 s is shorter than
    // the 5 s stalls the tests script, so a stall ends as a time-out and not as a slow success.
    HttpTimeouts timeouts{5000ms, 1500ms, 60000ms};
    std::wstring folder = fresh_folder(L"cache");
    std::shared_ptr<BlobCache> cache;
    ContentDocument document;
    StandardMedia media;

    void SetUp() override {
        // Comes before the first request, so the standard answers are in place whatever fault an
        // earlier test left behind.
        service().write_scenario(manager::test::standard_scenario(600'000));
        auto opened = open_blob_cache(folder, win_cache_file_system());
        ASSERT_TRUE(opened);
        cache = *opened;
        const auto answer = fetch_releases_answer(http, settings.hosts, timeouts, Stop());
        ASSERT_TRUE(answer) << outcome(answer);
        // Each step feeds the next: the answer is verified as a signed manifest, the manifest
        // holds the catalog, and the catalog's entry together with the release's binding validates
        // the document. A failed ASSERT in SetUp also keeps the test body from running.
        auto release = update::verify_signed_manifest(*answer, now_seconds(), {settings.trust, settings.hosts});
        ASSERT_TRUE(release) << update::update_error_text(release.error());
        ASSERT_TRUE(release->releaseContent);
        const auto catalog = parse_release_content_catalog(*release->releaseContent, settings.hosts.apiHost);
        ASSERT_TRUE(catalog);
        auto doc = fetch_content_document(http, catalog->documents.at("zh-CN"), *update::release_binding(*release),
                                          settings.hosts, timeouts, Stop());
        ASSERT_TRUE(doc) << outcome(doc);
        document = std::move(*doc);
    }

    const MediaResource& resource(const std::string& id) const { return document.resources.at(id); }

    // Downloads and commits one medium; "ok" or the code.
    std::string store(const MediaResource& r, const Stop& stop = Stop()) {
        auto writer = begin_blob(*cache, *media_cache_key(r));
        if (!writer) return std::string(content_error_text(content_error_of(writer.error())));
        // A writer that is not pending takes no bytes, so the download is skipped and the commit
        // alone yields the handle.
        if (writer->pending()) {
            auto done = download_media_resource(http, r, *writer, nullptr, timeouts, stop);
            if (!done) return std::string(content_error_text(done.error()));
        }
        auto handle = commit_blob(*writer);
        return handle ? "ok" : std::string(content_error_text(content_error_of(handle.error())));
    }

    // The cache folder holds exactly these blob files and no part file.
    std::vector<std::wstring> cache_files() const {
        // The folder's own entries and the lock file are left out, as they are there without any
        // blob. A part file would be listed, so an empty result rules out both blobs and
        // leftovers.
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        // The first entry is filled in by FindFirstFileW itself, so it has to be looked at before
        // the next one is asked for.
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L".." && name != L".release-content.lock") names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

    void set_fault(const std::string& target, const Json& fault) {
        // Starts from the standard scenario on each call, so a new fault replaces the previous one
        // instead of adding to it.
        Json scenario = manager::test::standard_scenario(600'000);
        scenario["faults"][target] = fault;
        service().write_scenario(scenario);
    }
};

TEST_F(ReleaseFetchWine, AReleaseWithNotesPicturesAndAVideoIsFetchedVerifiedAndCached) {
    EXPECT_EQ(document.resources.size(), 4u);
    for (const auto& [id, r] : document.resources) {
        SCOPED_TRACE(id);
        ASSERT_EQ(store(r), "ok");
        // What the cache keeps is what its name says.
        const std::wstring blob = folder + L"\\" + wide(r.sha256) + L".blob";
        WIN32_FILE_ATTRIBUTE_DATA facts{};
        ASSERT_TRUE(GetFileAttributesExW(blob.c_str(), GetFileExInfoStandard, &facts));
        // The low 32 bits hold the whole size for files below 4 GiB.
        EXPECT_EQ(facts.nFileSizeLow, r.sizeBytes);
    }
    // Four resources must give exactly four files: one fewer would mean two shared a name, one
    // more that something was left behind.
    EXPECT_EQ(cache_files().size(), 4u);
    // Each request carried exactly the two headers of the client's own.
    for (const Json& logged : service().requests()) {
        std::vector<std::string> names;
        for (const Json& h : logged["headers"]) names.push_back(h[0].get<std::string>());
        EXPECT_EQ(names, (std::vector<std::string>{"Accept-Encoding", "Accept", "Host"}))
            << logged["target"].get<std::string>();
    }
}

// Sends one picture through a list of faults. Those in the status or headers are refused before
// any body byte is written; the body faults strike after the writer has begun, and the folder must
// be empty all the same.
TEST_F(ReleaseFetchWine, EachRuleRefusesWithItsCodeAndLeavesNothingInTheCache) {
    const MediaResource& image = resource(media.image);
    struct Case {
        const char* name;
        Json fault;
        const char* expected;
    };
    // A length that differs from the expected size, or is not plain digits, gives
    // CONTENT_INTEGRITY for a medium, while a repeated length header gives CONTENT_INVALID. The
    // "digest" body has to fail by its hash, not its count. Both stalls last 5 s against the 1.5 s
    // read time-out.
    const Case cases[] = {
        {"redirect", {{"status", 302}, {"location", "/assets/rivu/elsewhere"}}, "CONTENT_INVALID"},
        {"server error", {{"status", 500}}, "CONTENT_INVALID"},
        {"not found", {{"status", 404}}, "CONTENT_NOT_FOUND"},
        {"gone", {{"status", 410}}, "CONTENT_NOT_FOUND"},
        {"another type", {{"contentType", "image/png"}}, "CONTENT_INVALID"},
        {"no type", {{"contentType", nullptr}}, "CONTENT_INVALID"},
        {"compressed", {{"contentEncoding", "gzip"}}, "CONTENT_INVALID"},
        {"a length one short", {{"contentLength", image.sizeBytes - 1}}, "CONTENT_INTEGRITY"},
        {"a signed length", {{"contentLength", "+" + std::to_string(image.sizeBytes)}}, "CONTENT_INTEGRITY"},
        {"two lengths", {{"contentLengthTwice", {image.sizeBytes, image.sizeBytes}}}, "CONTENT_INVALID"},
        {"a body one short", {{"body", "short"}}, "CONTENT_INTEGRITY"},
        {"a body one past", {{"body", "long"}}, "CONTENT_INTEGRITY"},
        {"another digest", {{"body", "digest"}}, "CONTENT_INTEGRITY"},
        {"a chunked body cut", {{"cutChunked", true}}, "CONTENT_INTEGRITY"},
        {"a stall in the body", {{"stallAfter", 100'000}, {"stallMs", 5000}}, "CONTENT_TIMEOUT"},
        {"a stall before the status", {{"headerStallMs", 5000}}, "CONTENT_TIMEOUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_fault(media.image, c.fault);
        EXPECT_EQ(store(image), c.expected);
        EXPECT_TRUE(cache_files().empty());
    }
    // The redirect was not followed.
    EXPECT_EQ(service().count_requests("/assets/rivu/elsewhere"), 0u);
    // With the answers mended, the same medium is stored.
    service().write_scenario(manager::test::standard_scenario(600'000));
    // Shows that the refusals came from the faults and that the failed attempts do not block a
    // later store of the same digest.
    EXPECT_EQ(store(image), "ok");
}

// Checks that header values reach the response rules unchanged by WinHTTP: a missing blank, a
// doubled header or a plus sign must still be visible to be refused.
TEST_F(ReleaseFetchWine, TheReleasesEndpointsRawHeadersAreOursToRead) {
    struct Case {
        const char* name;
        Json fault;
        const char* expected;
    };
    // The same signed length that is CONTENT_INTEGRITY for a medium is CONTENT_INVALID here, where
    // no size is known beforehand. An announced 131,073 is one byte over the limit and refused
    // from the header. The chunked answer announces nothing, so just the limit applies and it
    // passes.
    const Case cases[] = {
        {"charset without the blank", {{"contentType", "application/json;charset=utf-8"}}, "CONTENT_INVALID"},
        {"two types", {{"contentTypeTwice", true}}, "CONTENT_INVALID"},
        {"a byte 0x7F", {{"byte7F", true}}, "CONTENT_INVALID"},
        {"a signed length", {{"contentLength", "+5"}}, "CONTENT_INVALID"},
        {"an empty length", {{"contentLength", ""}}, "CONTENT_INVALID"},
        {"two lengths", {{"contentLengthTwice", {5, 7}}}, "CONTENT_INVALID"},
        {"over the limit", {{"contentLength", "131073"}}, "CONTENT_LIMIT"},
        {"chunked", {{"chunked", true}}, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_fault("releases", c.fault);
        EXPECT_EQ(outcome(fetch_releases_answer(http, settings.hosts, timeouts, Stop())), c.expected);
    }
}

TEST_F(ReleaseFetchWine, ACertificateForAnotherHostOrFromAnUntrustedCaIsANetworkFailure) {
    const MediaResource& image = resource(media.image);
    // Everything from the path on is kept, so the host is the one thing that differs from a URL
    // that works.
    const size_t path = image.url.find("/assets/");
    for (const std::string& host : {service().wrong_name_host(), service().untrusted_host()}) {
        SCOPED_TRACE(host);
        MediaResource elsewhere = image;
        elsewhere.url = "https://" + host + image.url.substr(path);
        EXPECT_EQ(store(elsewhere), "CONTENT_NETWORK");
        // Works on a copy, since the fixture's settings stay valid for the real service.
        manager::ReleaseHosts hosts = settings.hosts;
        hosts.apiHost = host;
        EXPECT_EQ(outcome(fetch_releases_answer(http, hosts, timeouts, Stop())), "CONTENT_NETWORK");
    }
    EXPECT_TRUE(cache_files().empty());
    // No request got past the handshake.
    for (const Json& logged : service().requests()) {
        const std::string role = logged["role"].get<std::string>();
        EXPECT_TRUE(role == "api" || role == "downloads") << role;
    }
}

// Checks the two halves of a cancel: the caller gets its answer from the race without waiting for
// the blocked read, while the worker goes on until it sees the same stop by itself.
TEST_F(ReleaseFetchWine, ACancelInTheMiddleOfABodyWinsAtOnceAndTheWorkerEndsAtItsNextChunk) {
    const MediaResource& video = resource(media.video);
    set_fault(media.video, {{"rate", 100'000}});  // 600 KB over six seconds
    std::vector<std::thread> workers;
    // Keeps the threads instead of detaching them, because the job refers to locals of this test
    // and must be joined before they go.
    const BlockingRunner run = [&](std::function<void()> job) {
        workers.emplace_back(std::move(job));
        return true;
    };
    const auto token = CancelToken::make();
    // The deadline lies far behind the six seconds of the body, so the code can only come from the
    // cancel.
    const Stop stop({token}, Clock::now() + 60s);
    // Atomic because the worker writes them while the canceller and the test thread read them.
    std::atomic<uint64_t> received{0};
    std::atomic<bool> ended{false};
    // Waits for the first progress report, so the cancel falls inside the body and not before the
    // request. If the wait gives up, it cancels all the same and the race still ends.
    std::thread canceller([&] {
        testkit::wait_until([&] { return received.load() > 0; }, 10000);
        token->cancel();
    });
    const auto raced = race<Ok>(run, stop, [&]() -> ContentResult<Ok> {
        // The writer belongs to the job, not to the caller of the race, so it is discarded when
        // the worker ends, which may be after the race has returned.
        auto writer = begin_blob(*cache, *media_cache_key(video));
        if (!writer) return content_error_of(writer.error());
        auto done = download_media_resource(
            http, video, *writer, [&](uint64_t n) { received = n; }, timeouts, stop);
        ended = true;
        return done;
    });
    // Taken right after the race returns; what is measured from here is how long the worker
    // outlives its caller.
    const auto settled = Clock::now();
    EXPECT_EQ(outcome(raced), "CONTENT_CANCELLED");
    canceller.join();
    // Has to come before the checks below: until the worker has ended, `ended` may still be false
    // and the part file may still exist.
    for (auto& w : workers) w.join();
    EXPECT_TRUE(ended);
    // The worker stopped within a chunk or a read time-out of the cancel.
    EXPECT_LT(Clock::now() - settled, 3s);
    // Fewer bytes than the whole video show that the cancel ended the download, not the end of the
    // body.
    EXPECT_LT(received.load(), video.sizeBytes);
    EXPECT_TRUE(cache_files().empty());
}

}  // namespace
}  // namespace qz::content
