/*
 * Drives `Backend` against a scripted control host, with no process or real pipe. A test queues
 * read results in `ScriptedChild`, hands the child to `FakePlatform`, and the backend takes it
 * over on the first request; the fixture keeps a raw pointer to go on scripting it. Replies are
 * matched to requests by order alone, so each test queues them in the order it will ask. What the
 * fakes record, such as bytes written, starts and opened folders, shows what the backend did.
 */
#include "manager/core/backend.h"

#include "manager/core/control_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <thread>

namespace qz::manager {
namespace {

// Dereferences the parse result unchecked, so it is for valid JSON only.
Json parse(const std::string& text) { return control::parse_json(text, control::BomRule::Refuse)->value; }

// A control host whose output is a script of read results.
class ScriptedChild : public ControlChild, public ControlPipe {
public:
    struct Chunk {
        PipeIo io = PipeIo::Ok;
        std::string bytes;
        std::shared_future<void> gate;  // when valid, the read waits for it
    };

    std::deque<Chunk> reads;
    std::string written;
    // Atomic because the exit test polls it while another thread is writing.
    std::atomic<int> lines{0};  // line feeds written, read by other threads
    int writes = 0;
    // The default -1 never equals the write counter, so no write fails.
    int failWriteAt = -1;  // that write (0-based) fails
    ChildStatus now{ChildStatus::State::Running, 0};
    ChildStatus afterBreak{ChildStatus::State::Running, 0};  // what wait_exit sees

    void reply(std::string line) { reads.push_back({PipeIo::Ok, std::move(line), {}}); }

    uint32_t pid() const override { return 4242; }
    ChildStatus status() override { return now; }
    // Returns at once and also moves the result into `now`, so that later `status` calls agree
    // with what the wait saw.
    ChildStatus wait_exit(uint32_t) override {
        now = afterBreak;
        return afterBreak;
    }
    ControlPipe& pipe() override { return *this; }

    PipeResult write(std::string_view bytes) override {
        if (writes++ == failWriteAt) return {PipeIo::Ended, 0};
        // Two writes per line at most: the pipe takes part of it first.
        const size_t n = bytes.size() > 8 && writes % 2 ? bytes.size() / 2 : bytes.size();
        // `writes` is already incremented, so the odd ones are halved: the 18 bytes of a snapshot
        // line go out as 9 and 9, which makes the backend's write loop run twice.
        written.append(bytes.substr(0, n));
        if (bytes.substr(0, n).find('\n') != std::string_view::npos) ++lines;
        return {PipeIo::Ok, n};
    }
    PipeResult read(char* buffer, size_t capacity) override {
        // A script that has run out acts like a host that closed its output.
        if (reads.empty()) return {PipeIo::Ended, 0};
        Chunk& c = reads.front();
        if (c.gate.valid()) c.gate.wait();
        if (c.io != PipeIo::Ok) {
            const PipeIo io = c.io;
            reads.pop_front();
            return {io, 0};
        }
        // A chunk larger than the reader's buffer is handed out in parts and stays at the front
        // until it is empty.
        const size_t n = std::min(capacity, c.bytes.size());
        std::copy_n(c.bytes.data(), n, buffer);
        c.bytes.erase(0, n);
        if (c.bytes.empty()) reads.pop_front();
        return {PipeIo::Ok, n};
    }
};

class FakePlatform : public ControlPlatform {
public:
    std::unique_ptr<ScriptedChild> child;  // the next start hands this one over
    std::string startError;
    int starts = 0;
    std::vector<uint32_t> foreground;
    std::vector<std::string> opened;
    bool openSucceeds = true;

    Started start_control_host() override {
        ++starts;
        // Returns before `child` is moved, so a later start can still hand it over.
        if (!startError.empty()) return {nullptr, startError};
        return {std::move(child), {}};
    }
    void allow_foreground(uint32_t pid) override { foreground.push_back(pid); }
    bool open_folder(const std::string& path) override {
        opened.push_back(path);
        return openSucceeds;
    }
};

class BackendTest : public ::testing::Test {
protected:
    BackendTest() {
        host = new ScriptedChild;
        // Ownership goes to the platform, then to the backend on start; `host` stays valid because
        // both live as long as the fixture.
        platform.child.reset(host);
    }
    ControlOutcome run(const std::string& request) { return backend.run(platform, parse(request)); }
    std::string error_of(const std::string& request) {
        const ControlOutcome o = run(request);
        // The reply is dumped only when the check fails, which is when there is one.
        EXPECT_FALSE(o) << o.reply->dump();
        return o.error;
    }

    ScriptedChild* host;  // owned by the backend once started
    FakePlatform platform;
    Backend backend;
};

TEST_F(BackendTest, ReadsRepliesAcrossSplitsAndKeepsWhatFollows) {
    host->reads.push_back({PipeIo::Ok, R"({"ok":tr)", {}});
    host->reads.push_back({PipeIo::Ok, "ue,\"n\":1}", {}});
    // Ends the first reply and brings the next two whole, so the second and third requests are
    // answered from the buffer without another read.
    host->reads.push_back({PipeIo::Ok, "\n{\"ok\":true,\"n\":2}\n{\"ok\":false,\"error\":\"x\"}\n", {}});
    EXPECT_EQ(run(R"({"op":"snapshot"})").reply, parse(R"({"ok":true,"n":1})"));
    EXPECT_EQ(run(R"({"op":"snapshot"})").reply, parse(R"({"ok":true,"n":2})"));
    // A refusal is a reply like any other.
    EXPECT_EQ(run(R"({"op":"snapshot"})").reply, parse(R"({"ok":false,"error":"x"})"));
    EXPECT_EQ(platform.starts, 1);
    EXPECT_EQ(std::count(host->written.begin(), host->written.end(), '\n'), 3);
}

TEST_F(BackendTest, ReplyLineLimitDropsTheLongLineAndKeepsThePairing) {
    // 131072 bytes with the line feed is accepted, one more is refused; the
    // reply after the refused one still answers its own request.
    const auto line = [](size_t total) {
        std::string s = R"({"ok":true,"p":")";
        // The 3 is the closing quote, brace and line feed. For 131072 the prefix takes 16 bytes,
        // which leaves 131053 of 'x'.
        s.append(total - s.size() - 3, 'x');
        return s + "\"}\n";
    };
    host->reply(line(131072));
    // Arrives as sixteen full reads of 8192 bytes and one of a single byte, the line feed, which
    // is what exceeds the limit.
    host->reply(line(131073));
    host->reply("{\"ok\":true,\"after\":1}\n");
    EXPECT_TRUE(run(R"({"op":"snapshot"})"));
    EXPECT_EQ(error_of(R"({"op":"snapshot"})"), kReplyTooLongText);
    EXPECT_EQ(run(R"({"op":"snapshot"})").reply, parse(R"({"ok":true,"after":1})"));
}

TEST_F(BackendTest, NonJsonReplyFailsOnlyItsRequest) {
    host->reply("hello\n");
    host->reply("{\"ok\":true}\n");
    EXPECT_EQ(error_of(R"({"op":"snapshot"})"), kReplyNotJsonText);
    EXPECT_TRUE(run(R"({"op":"snapshot"})"));
}

TEST_F(BackendTest, HalfLineThenEndBreaksTheConnectionForGood) {
    // No line feed: the reader keeps the half line, asks again and finds the script empty, which
    // is the end of output. `wait_exit` still says Running, so the output's own text is used.
    host->reply(R"({"ok":tr)");
    EXPECT_EQ(error_of(R"({"op":"snapshot"})"), kOutputEndedText);
    const size_t writtenBefore = host->written.size();
    host->reply("{\"ok\":true}\n");  // never read: it would answer the wrong request
    EXPECT_EQ(error_of(R"({"op":"snapshot"})"), kWriteFailedText);
    // The refusal comes before the write, so the request never reaches the pipe.
    EXPECT_EQ(host->written.size(), writtenBefore);
}

TEST_F(BackendTest, ExitCodeExplainsABrokenConnection) {
    struct Case {
        const char* name;
        bool failWrite;
        ChildStatus exit;
        const char* first;
        const char* later;
    };
    const ChildStatus e183{ChildStatus::State::Exited, 183}, e0{ChildStatus::State::Exited, 0};
    const Case cases[] = {
        {"183 after the write", false, e183, kOtherManagerText, kOtherManagerText},
        {"183 before the write", true, e183, kOtherManagerText, kOtherManagerText},
        {"exit mid-request", false, e0, kHostExitedText, kHostExitedText},
        {"write fails, host stays", true, {ChildStatus::State::Running, 0}, kWriteFailedText, kWriteFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* child = new ScriptedChild;
        // No reads are queued, so without a failing write the first read ends the output. Either
        // way `broken` then asks `wait_exit`, which gives this status.
        child->afterBreak = c.exit;
        if (c.failWrite) child->failWriteAt = 0;
        FakePlatform p;
        p.child.reset(child);
        Backend b;
        EXPECT_EQ(b.run(p, parse(R"({"op":"snapshot"})")).error, c.first);
        // An exit seen by the wait is now the child's status and answers by itself; for the host
        // that stays, the `broken` flag answers.
        EXPECT_EQ(b.run(p, parse(R"({"op":"snapshot"})")).error, c.later);
        EXPECT_EQ(p.starts, 1);  // never a second control host
    }
}

TEST_F(BackendTest, ExitedOrUnreadableHostAnswersBeforeAnyWrite) {
    run(R"({"op":"snapshot"})");  // starts it (the reply ends it: output ended)
    // The connection is already broken, so these texts also show that the child's state is looked
    // at before that flag.
    for (const auto& [status, text] : {std::pair{ChildStatus{ChildStatus::State::Exited, 183}, kOtherManagerText},
                                       std::pair{ChildStatus{ChildStatus::State::Exited, 1}, kHostExitedText},
                                       std::pair{ChildStatus{ChildStatus::State::Unknown, 0}, kStateUnreadableText}}) {
        host->now = status;
        EXPECT_EQ(error_of(R"({"op":"snapshot"})"), text);
    }
}

TEST_F(BackendTest, StartFailureStartsAgainNextTime) {
    platform.startError = kStartFailedText;
    EXPECT_EQ(error_of(R"({"op":"snapshot"})"), kStartFailedText);
    // A failed start leaves `child` empty and the flag clear, which is why the next request tries
    // again.
    EXPECT_FALSE(backend.started());
    platform.startError.clear();
    host->reply("{\"ok\":true}\n");
    EXPECT_TRUE(run(R"({"op":"snapshot"})"));
    EXPECT_EQ(platform.starts, 2);
    EXPECT_TRUE(backend.started());
}

TEST_F(BackendTest, FollowUpsOfShutdownLogsAndPick) {
    host->reply("{\"error\":\"正在应用设备设置，请稍后退出。\",\"ok\":false}\n");
    host->reply("{\"ok\":true}\n");
    // True because a reply came, even though its "ok" is false.
    EXPECT_TRUE(run(R"({"op":"shutdown","stopMedia":true})"));
    EXPECT_FALSE(backend.shut_down());  // refused: the flag stays clear
    EXPECT_TRUE(run(R"({"op":"shutdown","stopMedia":true})"));
    EXPECT_TRUE(backend.shut_down());

    host->reply("{\"error\":\"无法打开日志目录。\",\"ok\":false}\n");
    // A path that is no string makes the request fail although the host said "ok".
    host->reply("{\"ok\":true,\"path\":5}\n");
    host->reply("{\"ok\":true,\"path\":\"C:\\\\x/QZLAB/QZVCAM\\\\logs\"}\n");
    host->reply("{\"ok\":true,\"path\":\"C:\\\\x/QZLAB/QZVCAM\\\\logs\"}\n");
    EXPECT_TRUE(run(R"({"op":"logs"})"));  // ok false: returned, nothing opened
    EXPECT_TRUE(platform.opened.empty());
    EXPECT_EQ(error_of(R"({"op":"logs"})"), kLogPathMissingText);
    EXPECT_TRUE(run(R"({"op":"logs"})"));
    platform.openSucceeds = false;
    EXPECT_EQ(error_of(R"({"op":"logs"})"), kLogOpenFailedText);
    // Two entries: the fake records the attempt that it then refuses as well.
    EXPECT_EQ(platform.opened, (std::vector<std::string>{"C:\\x/QZLAB/QZVCAM\\logs", "C:\\x/QZLAB/QZVCAM\\logs"}));

    host->reply("{\"ok\":true,\"path\":\"\"}\n");
    EXPECT_TRUE(run(R"({"op":"pick","folder":false,"initial":""})"));
    // A single entry, so the shutdown and logs requests before it did not ask for the foreground.
    EXPECT_EQ(platform.foreground, std::vector<uint32_t>{4242});
}

TEST_F(BackendTest, FinishExitDecisions) {
    EXPECT_FALSE(backend.exit_refusal());  // never started: exit at once
    host->reply("{\"ok\":true}\n");
    run(R"({"op":"snapshot"})");
    EXPECT_EQ(backend.exit_refusal(), std::string(kExitMediaRunningText));
    host->now = {ChildStatus::State::Unknown, 0};
    EXPECT_EQ(backend.exit_refusal(), std::string(kExitStateUnknownText));
    host->now = {ChildStatus::State::Exited, 183};
    EXPECT_FALSE(backend.exit_refusal());

    // A request in flight holds the lock: finish_exit does not wait.
    host->now = {ChildStatus::State::Running, 0};
    std::promise<void> release;
    // The gate holds the reply back, which keeps the request thread inside `run` with the lock
    // taken.
    host->reads.push_back({PipeIo::Ok, "{\"ok\":true}\n", release.get_future().share()});
    // The earlier snapshot wrote the first line feed, so a count of two means that this request is
    // written and its thread holds the lock. Polling for it avoids asking too early.
    std::thread request([&] { run(R"({"op":"snapshot"})"); });
    while (host->lines < 2) std::this_thread::yield();
    EXPECT_EQ(backend.exit_refusal(), std::string(kExitBusyText));
    // Must come before the join, since the thread waits on this gate.
    release.set_value();
    request.join();

    host->reply("{\"ok\":true}\n");
    run(R"({"op":"shutdown","stopMedia":true})");
    // The host still counts as Running here; it is the shutdown flag that allows the exit.
    EXPECT_FALSE(backend.exit_refusal());  // shut down: no further question
}

}  // namespace
}  // namespace qz::manager
