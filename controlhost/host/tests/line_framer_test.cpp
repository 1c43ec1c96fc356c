/*
 * Feeds LineFramer the same bytes in pieces of different sizes and checks that the lines cut do
 * not depend on where the reads split them. A line is handed on with its newline, and feed returns
 * false once a line passes the limit, after which the framer takes nothing more.
 */
#include "controlhost/host/line_framer.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::control {
namespace {

struct Framed {
    std::vector<std::string> lines;
    bool ok = true;
    size_t pending = 0;
};

// Feeds `input` in pieces of `chunk` bytes.
Framed frame(const std::string& input, size_t chunk) {
    LineFramer framer;
    Framed out;
    // One framer sees every piece, so a line can span several calls; the loop stops at the first
    // refusal, as a reader would.
    for (size_t p = 0; p < input.size() && out.ok; p += chunk)
        out.ok =
            framer.feed(std::string_view(input).substr(p, chunk), [&](std::string&& l) { out.lines.push_back(l); });
    out.pending = framer.pending();
    return out;
}

TEST(LineFramer, CutsLinesWhateverTheReadSizes) {
    const std::string input = "{\"op\":\"a\"}\n\r\n{\"op\":\"b\"}\r\npartial";
    for (size_t chunk : {1u, 3u, 7u, 4096u}) {
        SCOPED_TRACE(chunk);
        const Framed f = frame(input, chunk);
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.lines, (std::vector<std::string>{"{\"op\":\"a\"}\n", "\r\n", "{\"op\":\"b\"}\r\n"}));
        EXPECT_EQ(f.pending, 7u) << "a last line without newline is never handed on";
    }
}

TEST(LineFramer, LimitIncludesTheNewline) {
    // Exactly kMaxRequestLineBytes with the newline, the longest line accepted; the next one is a
    // single byte longer.
    const std::string fits = std::string(kMaxRequestLineBytes - 1, 'x') + "\n";
    const std::string over = std::string(kMaxRequestLineBytes, 'y') + "\n";
    for (size_t chunk : {1000u, 65536u, 200000u}) {
        SCOPED_TRACE(chunk);
        const Framed f = frame(fits + over + "{}\n", chunk);
        EXPECT_FALSE(f.ok);
        ASSERT_EQ(f.lines.size(), 1u);
        EXPECT_EQ(f.lines[0], fits);
        EXPECT_EQ(f.pending, 0u) << "the over-long bytes are dropped";
    }
    LineFramer framer;
    int calls = 0;
    // No newline is needed for the refusal: the unfinished line is already too long.
    EXPECT_FALSE(framer.feed(std::string(kMaxRequestLineBytes + 1, 'z'), [&](std::string&&) { ++calls; }));
    EXPECT_FALSE(framer.feed("{}\n", [&](std::string&&) { ++calls; })) << "nothing more after an over-long line";
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace qz::control
