// The header rules over scripted headers: the raw block as received, the
// one-value rule, the content and releases-endpoint answers' status, type,
// encoding and length rules, and the https URL's parts.
#include "manager/release_content/http/http_headers.h"
#include "manager/release_content/http/https_url.h"
#include "manager/release_content/http/response_rules.h"

#include <gtest/gtest.h>

namespace qz::content {
namespace {

// The view is handed on as a C string, so this relies on the text being null-terminated and
// outliving the call.
const char* code(ContentError e) { return content_error_text(e).data(); }

// Folds success and failure into one string so that a table row needs a single expected column.
// The value of a success is dropped, so values need assertions of their own.
template <class T>
std::string outcome(const ContentResult<T>& r) {
    return r ? "ok" : code(r.error());
}

TEST(RawHeaders, KeepEveryLineAsReceived) {
    // After the status line come four header lines, one line without a colon and the closing empty
    // line. The last two are skipped, which leaves four entries.
    const std::u16string raw =
        u"HTTP/1.1 200 OK\r\ncontent-length: 5\r\nContent-Length:7\r\nX-Blank:  a b \t\r\nno colon here\r\n"
        u"X-Wide: \u00e9\u0101\r\n\r\n";
    const HttpHeaders h = parse_raw_headers(raw);
    // Fatal on purpose: the lines below index up to h[3].
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].name, "content-length");
    EXPECT_EQ(h[0].value, "5");
    // The second length keeps its own entry in received order, and a value needs no blank after
    // the colon.
    EXPECT_EQ(h[1].value, "7");
    // Blanks and the tab around the value go, the blank inside stays.
    EXPECT_EQ(h[2].value, "a b");
    // An octet above 0x7E stays itself; a unit above 0xFF becomes 0x7F.
    EXPECT_EQ(h[3].value, "\xe9\x7f");
}

TEST(SingleHeaderValue, OneValueOfPrintableCharacters) {
    struct Case {
        const char* name;
        HttpHeaders headers;
        const char* expected;  // the value, "" for absent, or a code
    };
    // The lookup name is lower case, so the rows vary the case on the header side. A lone line
    // feed can come out of parsing too, since lines are split only at CRLF; the character rule is
    // what refuses it.
    const Case cases[] = {
        {"absent", {{"Other", "x"}}, ""},
        {"any case", {{"CONTENT-TYPE", "a/b"}}, "a/b"},
        {"tab inside", {{"content-type", "a\tb"}}, "a\tb"},
        {"twice", {{"Content-Type", "a/b"}, {"content-type", "a/b"}}, "CONTENT_INVALID"},
        {"0x7F", {{"Content-Type", "a\x7f"}}, "CONTENT_INVALID"},
        {"0x80", {{"Content-Type", "a\x80"}}, "CONTENT_INVALID"},
        {"line feed", {{"Content-Type", "a\nb"}}, "CONTENT_INVALID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = single_header_value(c.headers, "content-type");
        // A failure is compared with the expected text as well, so a row that expects a value
        // fails if it gets a code. Absent and present but empty both read as "" here.
        if (!v)
            EXPECT_STREQ(code(v.error()), c.expected);
        else
            EXPECT_EQ(v->value_or(""), c.expected);
    }
}

TEST(ContentResponse, StatusTypeEncodingAndLength) {
    const std::string type = "image/webp";
    struct Case {
        const char* name;
        int status;
        HttpHeaders headers;
        const char* expected;
    };
    // Each row is checked against an expected size of 100. "signed" has the right numeric value
    // and still fails, because only digits count. 18446744073709551616 is 2^64, one more than 64
    // bits hold. "two lengths" agree with each other yet give Invalid, since the repeated name
    // fails before any length is parsed. "404 with a bad header" pins the order: reading the
    // headers first hides the NotFound.
    const Case cases[] = {
        {"exact", 200, {{"Content-Type", type}, {"Content-Length", "100"}}, "ok"},
        {"no length", 200, {{"Content-Type", type}}, "ok"},
        {"identity", 200, {{"Content-Type", type}, {"Content-Encoding", "identity"}}, "ok"},
        {"gzip", 200, {{"Content-Type", type}, {"Content-Encoding", "gzip"}}, "CONTENT_INVALID"},
        {"no type", 200, {{"Content-Length", "100"}}, "CONTENT_INVALID"},
        {"other type", 200, {{"Content-Type", "image/png"}}, "CONTENT_INVALID"},
        {"type with parameters", 200, {{"Content-Type", "image/webp; q=1"}}, "CONTENT_INVALID"},
        {"two types", 200, {{"Content-Type", type}, {"Content-Type", type}}, "CONTENT_INVALID"},
        {"one short", 200, {{"Content-Type", type}, {"Content-Length", "99"}}, "CONTENT_INTEGRITY"},
        {"one past", 200, {{"Content-Type", type}, {"Content-Length", "101"}}, "CONTENT_INTEGRITY"},
        {"signed", 200, {{"Content-Type", type}, {"Content-Length", "+100"}}, "CONTENT_INTEGRITY"},
        {"empty", 200, {{"Content-Type", type}, {"Content-Length", ""}}, "CONTENT_INTEGRITY"},
        {"negative", 200, {{"Content-Type", type}, {"Content-Length", "-1"}}, "CONTENT_INTEGRITY"},
        {"past 64 bits",
         200,
         {{"Content-Type", type}, {"Content-Length", "18446744073709551616"}},
         "CONTENT_INTEGRITY"},
        {"two lengths",
         200,
         {{"Content-Type", type}, {"Content-Length", "100"}, {"Content-Length", "100"}},
         "CONTENT_INVALID"},
        {"404", 404, {}, "CONTENT_NOT_FOUND"},
        {"410", 410, {}, "CONTENT_NOT_FOUND"},
        {"404 with a bad header", 404, {{"Content-Type", "a\x7f"}}, "CONTENT_INVALID"},
        {"redirect", 302, {{"Location", "https://elsewhere/"}}, "CONTENT_INVALID"},
        {"partial", 206, {{"Content-Type", type}}, "CONTENT_INVALID"},
        {"server error", 500, {}, "CONTENT_INVALID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(check_content_response(c.status, c.headers, type, 100)), c.expected);
    }
}

TEST(ReleasesResponse, TypeEncodingAndTheAnswerLimit) {
    struct Case {
        const char* name;
        int status;
        HttpHeaders headers;
        const char* expected;
    };
    // The one valid type, shared so that the rows using it differ in a single other respect.
    const HttpHeader json{"Content-Type", "application/json"};
    // 131072 is the last length accepted and 131073 the first refused. The codes differ from the
    // content check: 404 is Invalid rather than NotFound, and a signed or empty length is Invalid
    // rather than Integrity.
    const Case cases[] = {
        {"json", 200, {json}, "ok"},
        {"json utf-8", 200, {{"Content-Type", "application/json; charset=utf-8"}}, "ok"},
        {"json utf-8 without the blank", 200, {{"Content-Type", "application/json;charset=utf-8"}}, "CONTENT_INVALID"},
        {"no type", 200, {}, "CONTENT_INVALID"},
        {"gzip", 200, {json, {"Content-Encoding", "gzip"}}, "CONTENT_INVALID"},
        {"131072", 200, {json, {"Content-Length", "131072"}}, "ok"},
        {"131073", 200, {json, {"Content-Length", "131073"}}, "CONTENT_LIMIT"},
        {"past 64 bits", 200, {json, {"Content-Length", "99999999999999999999"}}, "CONTENT_LIMIT"},
        {"signed", 200, {json, {"Content-Length", "+5"}}, "CONTENT_INVALID"},
        {"empty", 200, {json, {"Content-Length", ""}}, "CONTENT_INVALID"},
        {"two lengths", 200, {json, {"Content-Length", "5"}, {"Content-Length", "7"}}, "CONTENT_INVALID"},
        {"created", 201, {json}, "CONTENT_INVALID"},
        {"404", 404, {json}, "CONTENT_INVALID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(check_releases_response(c.status, c.headers)), c.expected);
    }
    // The table sees only "ok", so the length itself is checked here: the announced number when
    // there is one, an empty optional when there is none.
    EXPECT_EQ(*check_releases_response(200, {json, {"Content-Length", "131072"}}).value(), 131072u);
    EXPECT_FALSE(check_releases_response(200, {json}).value());
}

TEST(HttpsUrl, SplitsHostPortAndPathStrictly) {
    const auto url = parse_https_url("https://localhost:8443/assets/a.webp?x=1");
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, "localhost");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path, "/assets/a.webp?x=1");
    // Without a port the default 443 stands, and "/" alone is a sufficient path.
    EXPECT_EQ(parse_https_url("https://api.example.test/")->port, 443);
    for (const char* bad :
         {"http://localhost/", "https://localhost", "https://user@host/", "https://host:0/", "https://host:65536/",
          "https://host:/", "https://[::1]/", "https://host/a b", "https://host/#frag", "https:///path"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_https_url(bad));
    }
}

}  // namespace
}  // namespace qz::content
