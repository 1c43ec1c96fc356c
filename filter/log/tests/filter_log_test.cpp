// Filter log under Wine: line format, UTF-8, cuts, appends from several
// processes and threads, and where lines go when LOCALAPPDATA is unusable.
#include "filter/log/filter_log.h"
#include "filter/log/format_text.h"
#include "channel/win32/win_handle.h"
#include "testkit/child_process.h"
#include "testkit/helper_registry.h"

#include <gtest/gtest.h>
#include <strsafe.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qz {
namespace {

using testkit::ChildProcess;

// Returns the value, or an empty string when the variable is unset, empty or does not fit. On
// success n is the length without the NUL, on a short buffer the size needed, so n below 32768
// means buf is filled.
std::wstring env(const wchar_t* name) {
    wchar_t buf[32768];
    const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    return n && n < 32768 ? std::wstring(buf, n) : std::wstring();
}

// Sets LOCALAPPDATA (or removes it for nullopt) and restores it afterwards.
class ScopedLocalAppData {
public:
    explicit ScopedLocalAppData(const std::optional<std::wstring>& value) {
        wchar_t probe[1];
        had_ = GetEnvironmentVariableW(L"LOCALAPPDATA", probe, 1) > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        saved_ = env(L"LOCALAPPDATA");
        SetEnvironmentVariableW(L"LOCALAPPDATA", value ? value->c_str() : nullptr);
    }
    ~ScopedLocalAppData() { SetEnvironmentVariableW(L"LOCALAPPDATA", had_ ? saved_.c_str() : nullptr); }

private:
    // Kept apart from saved_, which is empty both for an unset and for an empty variable; the
    // destructor removes the variable when this is false.
    bool had_ = false;
    std::wstring saved_;
};

// The prefix lifts the MAX_PATH limit but also switches off path normalisation, so path must be
// absolute and use backslashes only.
std::wstring long_form(const std::wstring& path) { return L"\\\\?\\" + path; }

// Every file and folder below `dir` (\\?\ paths, so long names are reached),
// as paths relative to it; folders end with '\'.
void list_tree(const std::wstring& dir, const std::wstring& rel, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(long_form(dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The folder goes in before its contents; remove_tree depends on that order.
            out.push_back(rel + name + L"\\");
            list_tree(dir + L"\\" + name, rel + name + L"\\", out);
        } else {
            out.push_back(rel + name);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

void remove_tree(const std::wstring& dir) {
    std::vector<std::wstring> entries;
    list_tree(dir, L"", entries);
    // Walked backwards, so a folder's contents go before the folder: for "a\" then "a\f" the file
    // is deleted first. RemoveDirectoryW refuses a folder that is not empty.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::wstring path = long_form(dir + L"\\" + *it);
        if (it->back() == L'\\')
            RemoveDirectoryW(path.substr(0, path.size() - 1).c_str());
        else
            DeleteFileW(path.c_str());
    }
    RemoveDirectoryW(long_form(dir).c_str());
}

// A fresh folder below the temp folder, removed with its contents.
class TempDir {
public:
    TempDir() {
        // The process id separates parallel test processes, the counter the folders within one
        // process, as in qzlog.4120.1 and qzlog.4120.2.
        static int counter = 0;
        wchar_t tmp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
        path_ = std::wstring(tmp, n) + L"qzlog." + std::to_wstring(GetCurrentProcessId()) + L"." +
                std::to_wstring(++counter);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempDir() { remove_tree(path_); }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

std::optional<std::string> read_file(const std::wstring& path) {
    qz::UniqueHandle h(CreateFileW(long_form(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    // No file gives nullopt, an empty file an empty string, so comparing two results also shows
    // whether a file was created.
    if (!h) return std::nullopt;
    std::string data;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h.get(), buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
    return data;
}

std::wstring log_file_below(const std::wstring& base) { return base + L"\\QZLAB\\ZER-OVodu-RAD\\filter.log"; }

struct LogLine {
    unsigned long pid = 0, tid = 0;
    std::string exe, text;
};

bool digits(std::string_view s) {
    // Rejecting an empty string here keeps std::stoul in parse_line from throwing on it.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "YYYY-MM-DD hh:mm:ss.mmm pid=N tid=N exe="..." v=1.2.9 text" (no CR LF).
std::optional<LogLine> parse_line(std::string_view s) {
    if (s.size() < 24) return std::nullopt;
    const std::string_view stamp = s.substr(0, 23);
    if (stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ' || stamp[13] != ':' || stamp[16] != ':' ||
        stamp[19] != '.')
        return std::nullopt;
    // Offset and length of each number in the stamp: in "YYYY-MM-DD 07:08:09.123", {11, 2} is "07"
    // and {20, 3} is "123".
    constexpr std::pair<size_t, size_t> kNumbers[] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 3}};
    for (auto [at, len] : kNumbers)
        if (!digits(stamp.substr(at, len))) return std::nullopt;
    s.remove_prefix(23);
    // The value after `prefix` up to (not including) `stop`.
    auto take = [&](std::string_view prefix, char stop) -> std::optional<std::string_view> {
        if (!s.starts_with(prefix)) return std::nullopt;
        s.remove_prefix(prefix.size());
        const size_t end = s.find(stop);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view v = s.substr(0, end);
        // The stop character stays in s, so the next prefix has to start with it: pid stops at the
        // space that begins " tid=", exe at the quote that comes before " v=".
        s.remove_prefix(end);
        return v;
    };
    // These calls eat s from the front, so they must stay in the order of the line's fields. One
    // failed field is enough to refuse the line below.
    const auto pid = take(" pid=", ' ');
    const auto tid = take(" tid=", ' ');
    const auto exe = take(" exe=\"", '"');
    const auto version = take("\" v=", ' ');
    if (!pid || !tid || !exe || !version || !digits(*pid) || !digits(*tid) || *version != "1.2.9") return std::nullopt;
    LogLine line;
    line.pid = std::stoul(std::string(*pid));
    line.tid = std::stoul(std::string(*tid));
    line.exe = std::string(*exe);
    // s still starts with the space that ended the version; the rest is the event text, which may
    // be empty.
    line.text = std::string(s.substr(1));
    return line;
}

// Splits at CR LF; the file must end with one. Fails on a bare CR or LF.
std::optional<std::vector<std::string>> split_lines(const std::string& data) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < data.size()) {
        const size_t crlf = data.find("\r\n", start);
        if (crlf == std::string::npos) return std::nullopt;
        std::string line = data.substr(start, crlf - start);
        // The search stops at the first CR LF pair, so a lone CR or LF before it ends up inside
        // the line: "a\nb\r\n" is refused here.
        if (line.find_first_of("\r\n") != std::string::npos) return std::nullopt;
        lines.push_back(std::move(line));
        start = crlf + 2;
    }
    return lines;
}

TEST(FormatText, BoundsAndCuts) {
    // 8 units, 16 bytes: "<abcde>" is 7 units and fills it exactly with its NUL, "<abcdef>" loses
    // its last unit. With 8 bytes only 4 units count, so 3 of text remain.
    wchar_t buf[8];
    struct Case {
        size_t bytes;
        const wchar_t* arg;
        HRESULT want;
        const wchar_t* text;  // nullptr: buffer untouched
    } cases[] = {
        {0, L"abc", E_INVALIDARG, nullptr},
        {1, L"abc", E_INVALIDARG, nullptr},
        {size_t{1} << 32, L"abc", E_INVALIDARG, L""},
        {2, L"abc", STRSAFE_E_INSUFFICIENT_BUFFER, L""},
        {8, L"abcdef", STRSAFE_E_INSUFFICIENT_BUFFER, L"<ab"},
        {16, L"abcdef", STRSAFE_E_INSUFFICIENT_BUFFER, L"<abcdef"},
        {16, L"abcde", S_OK, L"<abcde>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The filler tells an untouched buffer apart from one set to an empty string.
        std::fill(std::begin(buf), std::end(buf), L'#');
        EXPECT_EQ(format_text(buf, c.bytes, L"<%ls>", c.arg), c.want);
        if (c.text)
            EXPECT_STREQ(buf, c.text);
        else
            EXPECT_EQ(buf[0], L'#');
    }
    EXPECT_EQ(format_text(buf, sizeof buf, L"%hs=%u", "v", 42u), S_OK);
    EXPECT_STREQ(buf, L"v=42");
}

TEST(FilterLog, LinesAreWellFormedUtf8AndCutTextStillEndsTheLine) {
    // Declared before local, so it is destroyed after it: the variable is restored before the
    // folder it names is removed.
    TempDir dir;
    ScopedLocalAppData local(dir.path());
    log_filter_event(L"DSHOW event=Stop.result client=%p camera=\"%ls\" hr=0x%08X", reinterpret_cast<void*>(0x1234),
                     L"QZ RIVU \x6444\x50cf\x5934 2", 0x80004005u);
    // Longer than the 4095 units kept, so the end of the text is cut while the line's header and
    // CR LF must survive.
    const std::wstring long_text(5000, L'a');
    log_filter_event(L"%ls", long_text.c_str());
    log_filter_event(L"v=%hs n=%llu", "8bit", 18446744073709551615ull);

    const auto data = read_file(log_file_below(dir.path()));
    ASSERT_TRUE(data.has_value()) << "QZLAB and ZER-OVodu-RAD are created by the first line";
    const auto lines = split_lines(*data);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 3u);
    std::vector<LogLine> parsed;
    for (const std::string& l : *lines) {
        auto p = parse_line(l);
        ASSERT_TRUE(p.has_value()) << l.substr(0, 200);
        EXPECT_EQ(p->pid, GetCurrentProcessId());
        EXPECT_EQ(p->tid, GetCurrentThreadId());
        EXPECT_EQ(p->exe, "filter_log_test.exe");
        parsed.push_back(*p);
    }
    EXPECT_TRUE(parsed[0].text.starts_with("DSHOW event=Stop.result client=")) << parsed[0].text;
    // Only the end of the pointer is compared, since its leading zeros depend on the pointer's
    // width.
    EXPECT_NE(parsed[0].text.find("1234 camera="), std::string::npos) << parsed[0].text;
    // Each of the three characters becomes three UTF-8 bytes, for example U+6444 gives E6 91 84.
    EXPECT_NE(parsed[0].text.find("camera=\"QZ RIVU \xe6\x91\x84\xe5\x83\x8f\xe5\xa4\xb4 2\" hr=0x80004005"),
              std::string::npos)
        << parsed[0].text;
    EXPECT_EQ(parsed[1].text, std::string(4095, 'a'));
    EXPECT_EQ(parsed[2].text, "v=8bit n=18446744073709551615");
}

// args: tag, lines per thread. Two threads log numbered lines of varying
// length.
QZ_TEST_HELPER(write_lines) {
    const std::wstring tag = args.at(0);
    const int count = std::stoi(args.at(1));
    auto body = [&](int thread) {
        for (int seq = 0; seq < count; ++seq) {
            // Lengths stay between 200 and 1099: seq 0 gives 200, seq 1 gives 237, seq 25 wraps to
            // 225. The letter tells the threads apart. The parent test rebuilds the same text, so
            // both formulas must agree.
            const std::wstring pad(200 + (seq * 37) % 900, static_cast<wchar_t>(L'a' + thread));
            log_filter_event(L"MARK tag=%ls thread=%d seq=%d pad=%ls end", tag.c_str(), thread, seq, pad.c_str());
        }
    };
    std::thread other(body, 1);
    body(0);
    other.join();
    return 0;
}

TEST(FilterLog, TwoProcessesAppendWithoutSplittingLines) {
    TempDir dir;
    ScopedLocalAppData local(dir.path());
    constexpr int kCount = 600;
    ChildProcess a = ChildProcess::spawn_helper("write_lines", {L"A", std::to_wstring(kCount)});
    ChildProcess b = ChildProcess::spawn_helper("write_lines", {L"B", std::to_wstring(kCount)});
    // The file is read only after both have ended: a line that found the append lock busy may stay
    // in a child's backlog until it exits.
    ASSERT_TRUE(a.wait(120000));
    ASSERT_TRUE(b.wait(120000));
    ASSERT_EQ(a.exit_code(), 0u);
    ASSERT_EQ(b.exit_code(), 0u);

    const auto data = read_file(log_file_below(dir.path()));
    ASSERT_TRUE(data.has_value());
    const auto lines = split_lines(*data);
    ASSERT_TRUE(lines.has_value()) << "a line was split or the file does not end with CR LF";
    ASSERT_EQ(lines->size(), 4u * kCount);

    const std::map<unsigned long, char> tags{{a.pid(), 'A'}, {b.pid(), 'B'}};
    // Next sequence number expected per process and thread; a new key starts at 0.
    std::map<std::pair<unsigned long, int>, int> next_seq;
    std::map<std::pair<unsigned long, int>, std::set<unsigned long>> tids;
    for (const std::string& l : *lines) {
        const auto p = parse_line(l);
        ASSERT_TRUE(p.has_value()) << l.substr(0, 200);
        ASSERT_EQ(tags.count(p->pid), 1u) << l.substr(0, 200);
        char tag = 0;
        int thread = -1, seq = -1, consumed = 0;
        // %n does not count as a conversion in the result, hence 3. consumed stays 0 if the text
        // breaks off before "pad=" has matched.
        ASSERT_EQ(std::sscanf(p->text.c_str(), "MARK tag=%c thread=%d seq=%d pad=%n", &tag, &thread, &seq, &consumed),
                  3)
            << p->text.substr(0, 100);
        ASSERT_GT(consumed, 0);
        EXPECT_EQ(tag, tags.at(p->pid));
        const std::string want_pad(200 + (seq * 37) % 900, static_cast<char>('a' + thread));
        ASSERT_EQ(p->text.substr(static_cast<size_t>(consumed)), want_pad + " end") << p->text.substr(0, 100);
        int& expected = next_seq[{p->pid, thread}];
        ASSERT_EQ(seq, expected) << "lines of one thread stay in order";
        ++expected;
        tids[{p->pid, thread}].insert(p->tid);
    }
    for (const auto& [key, n] : next_seq) EXPECT_EQ(n, kCount);
    EXPECT_EQ(next_seq.size(), 4u);
    for (const auto& [key, set] : tids) EXPECT_EQ(set.size(), 1u);
}

// The append lock (one byte far beyond any data) held by another writer
// that froze: each line returns within milliseconds and waits, whole, for
// the next line after the lock is free.
TEST(FilterLog, HeldAppendLockNeverStallsTheCaller) {
    TempDir dir;
    ScopedLocalAppData local(dir.path());
    // Creates the folders and the file, which the open below needs to exist.
    log_filter_event(L"MARK n=0");
    const std::wstring file = log_file_below(dir.path());
    // Must share reading and writing, or the log could not open the file at all and would drop the
    // lines instead of queueing them.
    UniqueHandle other(CreateFileW(file.c_str(), FILE_READ_DATA | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other);
    OVERLAPPED at{};
    // Same byte as kAppendLockOffsetLow and kAppendLockOffsetHigh in the log; a different offset
    // would not block it.
    at.Offset = 0xFFFFFFF0u;
    at.OffsetHigh = 0x7FFFFFFFu;
    // Byte-range locks belong to the handle, so this blocks the log's own handle even in the same
    // process.
    ASSERT_TRUE(LockFileEx(other.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));

    LARGE_INTEGER f{}, t0{}, t1{};
    QueryPerformanceFrequency(&f);
    for (int n = 1; n <= 3; ++n) {
        QueryPerformanceCounter(&t0);
        // Different lengths, 300, 600 and 900, let the check at the end tell whole lines from cut
        // or swapped ones.
        log_filter_event(L"MARK n=%d %ls", n, std::wstring(300 * n, L'x').c_str());
        QueryPerformanceCounter(&t1);
        const double ms = double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(f.QuadPart);
        std::printf("[ figure ] line %d with the append lock held: %.2f ms\n", n, ms);
        // A few ms of lock budget plus the file's open and close; a wait for
        // the lock itself takes hundreds of ms.
        EXPECT_LT(ms, 150.0) << "line " << n;
    }
    auto count = [&] {
        const auto data = read_file(file);
        const auto lines = data ? split_lines(*data) : std::nullopt;
        // -1 marks a missing or malformed file, so it cannot pass for a line count.
        return lines ? static_cast<int>(lines->size()) : -1;
    };
    EXPECT_EQ(count(), 1) << "no line is written past the lock";

    ASSERT_TRUE(UnlockFileEx(other.get(), 0, 1, 0, &at));
    // The next append finds the lock free and flushes the backlog in order, with this line last in
    // the same write.
    log_filter_event(L"MARK n=4");
    const auto data = read_file(file);
    ASSERT_TRUE(data.has_value());
    const auto lines = split_lines(*data);
    ASSERT_TRUE(lines.has_value()) << "a line was split";
    ASSERT_EQ(lines->size(), 5u);
    for (int n = 0; n <= 4; ++n) {
        const auto p = parse_line((*lines)[n]);
        ASSERT_TRUE(p.has_value()) << n;
        const std::string want = "MARK n=" + std::to_string(n);
        EXPECT_EQ(p->text.substr(0, want.size()), want) << "lines stay in order";
        if (n >= 1 && n <= 3) {
            // Text, one space and the padding: for n=2, 8 + 1 + 600 = 609 bytes.
            EXPECT_EQ(p->text.size(), want.size() + 1 + 300u * n) << "line " << n << " is whole";
        }
    }
}

std::set<std::wstring> names_in(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    std::set<std::wstring> names;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.insert(fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

TEST(FilterLog, MissingOrOverlongLocalAppDataWritesNothingElsewhere) {
    TempDir root;
    const std::wstring real_log = log_file_below(env(L"LOCALAPPDATA"));
    wchar_t cwd_buf[MAX_PATH + 1];
    const std::wstring cwd(cwd_buf, GetCurrentDirectoryW(MAX_PATH + 1, cwd_buf));

    // The counts subtract the root's length and the separators, so the whole value has the named
    // length: in the 300 units case a root of 50 gets 1 + 249 more.
    struct Case {
        const char* what;
        std::optional<std::wstring> value;  // nullopt: unset
        bool create_base;
    } cases[] = {
        {"unset", std::nullopt, false},
        {"empty", std::wstring(), false},
        {"300 units", root.path() + L"\\" + std::wstring(300 - root.path().size() - 1, L'x'), true},
        {"260 units, missing folder", root.path() + L"\\" + std::wstring(260 - root.path().size() - 1, L'm'), false},
        {"1000 units in two levels",
         root.path() + L"\\" + std::wstring(200, L'y') + L"\\" + std::wstring(1000 - root.path().size() - 202, L'z'),
         true},
        {"32000 units", root.path() + L"\\" + std::wstring(32000 - root.path().size() - 1, L'w'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value) {
            // Guards the arithmetic above: a value is either empty or at least MAX_PATH long.
            ASSERT_TRUE(c.value->empty() || c.value->size() >= 260);
        }
        if (c.create_base) {
            // Create every level of the base (\\?\ form reaches long names).
            for (size_t at = root.path().size() + 1; at <= c.value->size(); ++at)
                if (at == c.value->size() || (*c.value)[at] == L'\\')
                    CreateDirectoryW(long_form(c.value->substr(0, at)).c_str(), nullptr);
        }
        const auto real_before = read_file(real_log);
        const auto cwd_before = names_in(cwd);
        // Taken after the base is created, so its folders count as old and only what the log adds
        // is judged.
        std::vector<std::wstring> before;
        list_tree(root.path(), L"", before);
        {
            ScopedLocalAppData local(c.value);
            log_filter_event(L"probe case=%hs", c.what);
        }
        EXPECT_EQ(read_file(real_log), real_before) << "nothing goes to the usual folder";
        EXPECT_EQ(names_in(cwd), cwd_before) << "nothing goes to the working folder";

        // Below the test folder only the full path may appear, never a cut one.
        std::vector<std::wstring> after;
        list_tree(root.path(), L"", after);
        const std::set<std::wstring> old(before.begin(), before.end());
        // Stays empty for the unset and empty cases, where any new entry is then an error. For a
        // base folder "mmm" it is "mmm\QZLAB\ZER-OVodu-RAD\filter.log".
        std::wstring full_rel;
        if (c.value && c.value->size() > root.path().size())
            full_rel = log_file_below(c.value->substr(root.path().size() + 1));
        bool wrote = false;
        for (const std::wstring& e : after) {
            if (old.count(e)) continue;
            // A new entry must be the log file itself or one of its parent folders. The trailing
            // backslash makes the match end at a whole name: a file "mm" is a prefix of
            // "mmm\QZLAB" but is refused.
            const bool on_full_path = !full_rel.empty() && full_rel.compare(0, e.size(), e) == 0 &&
                                      (e.size() == full_rel.size() || e.back() == L'\\');
            EXPECT_TRUE(on_full_path) << "unexpected entry of " << e.size() << " units";
            // Only reported, not checked: writing at the full path and writing nothing both pass.
            wrote = wrote || e == full_rel;
        }
        std::printf("[ info ] LOCALAPPDATA %s: %s\n", c.what, wrote ? "written at the full path" : "nothing written");
    }
}

}  // namespace
}  // namespace qz
