// The block tree of release-content documents: node and nesting budgets,
// block kinds, inline runs, marks, links, media references and plain text.
#include "manager/release_content/block_tree.h"
#include "manager/release_content/content_text.h"
#include "manager/release_content/tests/document_fixture.h"

#include <gtest/gtest.h>

namespace qz::content {
namespace {

using namespace test;

// A document whose only resources are those given and whose blocks are.
ContentResult<ContentDocument> with_blocks(Json blocks, Json resources = Json::array()) {
    // The rest of the fixture document is left as it is and passes by itself, so a refusal comes
    // from the blocks or the resources a test puts in.
    Json doc = document_json();
    doc["blocks"] = std::move(blocks);
    doc["resources"] = std::move(resources);
    return validate_document(doc);
}

Json runs(size_t n) {
    Json out = Json::array();
    for (size_t i = 0; i < n; ++i) out.push_back(run("x"));
    return out;
}

Json list(bool ordered, Json items) { return {{"type", "list"}, {"ordered", ordered}, {"items", std::move(items)}}; }
Json item(const std::string& text) { return {{"content", {run(text)}}}; }
// `children` takes the one block it is given, not an array of blocks: item("a", list(...)) stores
// the list object itself under that member.
Json item(const std::string& text, Json children) { return {{"content", {run(text)}}, {"children", children}}; }

std::string link(const std::string& rest) { return test_hosts().productWebsitePrefix + rest; }
// Json::array fixes the outer level as an array of one paragraph, so its shape does not depend on
// how the JSON library reads nested braces.
Json linked(const std::string& href) {
    return Json::array({{{"type", "paragraph"}, {"content", {{{"text", "see"}, {"href", href}}}}}});
}

TEST(BlockTree, NodeBudgetCountsBlocksItemsAndRuns) {
    // The paragraph is a node too: 1 + 199 runs = 200 still passes, while the 200 runs below make
    // 201.
    EXPECT_TRUE(with_blocks({{{"type", "paragraph"}, {"content", runs(199)}}}));
    const auto over = with_blocks({{{"type", "paragraph"}, {"content", runs(200)}}});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), ContentError::Format);
    // 2 blocks + 2 items + 2 runs + 194 runs = 200.
    Json blocks = {list(false, {item("a"), item("b")}), {{"type", "paragraph"}, {"content", runs(194)}}};
    EXPECT_TRUE(with_blocks(blocks));
    // One more run makes 201 nodes. Neither block is large by itself, so this shows that the
    // budget is summed over the whole document, list items and their runs included.
    blocks[1]["content"].push_back(run("y"));
    EXPECT_FALSE(with_blocks(blocks));
}

TEST(BlockTree, BlockShapes) {
    struct Case {
        const char* name;
        Json block;
        bool ok;
    };
    const Json content = {run("t")};
    // Levels 2 and 3 pass, and a number with a zero fraction counts as whole: 3.0 is accepted, 2.5
    // and the text "2" are not. Type names are matched by case. A run may hold spaces alone but
    // not be empty, a tab is allowed where U+007F is not, and 8,192 bytes is the longest text that
    // passes. The case of 201 runs also exceeds the node budget, since it makes 202 nodes with its
    // block.
    const Case cases[] = {
        {"heading 2", {{"type", "heading"}, {"level", 2}, {"content", content}}, true},
        {"heading 3.0", {{"type", "heading"}, {"level", 3.0}, {"content", content}}, true},
        {"heading 1", {{"type", "heading"}, {"level", 1}, {"content", content}}, false},
        {"heading 4", {{"type", "heading"}, {"level", 4}, {"content", content}}, false},
        {"heading 2.5", {{"type", "heading"}, {"level", 2.5}, {"content", content}}, false},
        {"heading \"2\"", {{"type", "heading"}, {"level", "2"}, {"content", content}}, false},
        {"heading without level", {{"type", "heading"}, {"content", content}}, false},
        {"quote", {{"type", "quote"}, {"content", content}}, true},
        {"extra member", {{"type", "quote"}, {"content", content}, {"title", "x"}}, false},
        {"unknown type", {{"type", "Paragraph"}, {"content", content}}, false},
        {"type not text", {{"type", 1}, {"content", content}}, false},
        {"empty content", {{"type", "paragraph"}, {"content", Json::array()}}, false},
        {"content not array", {{"type", "paragraph"}, {"content", "t"}}, false},
        {"201 runs", {{"type", "paragraph"}, {"content", runs(201)}}, false},
        {"block not object", Json::array(), false},
        {"empty run text", {{"type", "paragraph"}, {"content", {run("")}}}, false},
        {"blank run text", {{"type", "paragraph"}, {"content", {run("  "), run("x")}}}, true},
        {"run text with U+007F", {{"type", "paragraph"}, {"content", {run("a\x7f")}}}, false},
        {"run text with tab", {{"type", "paragraph"}, {"content", {run("a\tb")}}}, true},
        {"run text of 8192 bytes", {{"type", "paragraph"}, {"content", {run(std::string(8192, 'a'))}}}, true},
        {"run text of 8193 bytes", {{"type", "paragraph"}, {"content", {run(std::string(8193, 'a'))}}}, false},
        {"run with unknown member", {{"type", "paragraph"}, {"content", {{{"text", "a"}, {"bold", true}}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = with_blocks({c.block});
        EXPECT_EQ(r.ok(), c.ok);
        // The code is read from a refusal alone; an accepted document has none to compare.
        if (!r) {
            EXPECT_EQ(r.error(), ContentError::Format);
        }
    }
}

TEST(BlockTree, Marks) {
    struct Case {
        Json marks;
        bool ok;
    };
    // A run takes each of the three marks at most once, and no marks at all is fine. The two-text
    // list stays an array because the JSON library makes an object of braces only when all their
    // elements are pairs that begin with a text. The last case is a bare text where an array is
    // required.
    const Case cases[] = {
        {Json::array(), true},  {{"strong", "em", "code"}, true},
        {{"em", "em"}, false},  {{"strong", "em", "code", "strong"}, false},
        {{"underline"}, false}, {{1}, false},
        {"em", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marks.dump());
        EXPECT_EQ(with_blocks({{{"type", "paragraph"}, {"content", {{{"text", "a"}, {"marks", c.marks}}}}}}).ok(),
                  c.ok);
    }
}

TEST(BlockTree, Links) {
    struct Case {
        std::string href;
        bool ok;
    };
    // Under "help/" one or two lower-case segments pass, under "software/" just one. Empty
    // segments, a closing slash, and a leading or doubled hyphen are refused. The two length cases
    // rest on a prefix of 25 bytes: 25 + 5 for "help/" + 226 = 256. A fixture prefix of another
    // length moves both, so adjust the counts with it.
    const Case cases[] = {
        {link("help/getting-started"), true},
        {link("help/faq/audio"), true},
        {link("software/qz-vcam"), true},
        {link("software/qz/rivu"), false},
        {link("help/Setup"), false},
        {link("help/"), false},
        {link("help"), false},
        {link("help//faq"), false},
        {link("help/faq/"), false},
        {link("help/-faq"), false},
        {link("software/qz--vcam"), false},
        {link("news/today"), false},
        {"https://www.example.org/help/getting-started", false},
        {"http://www.qzlab.com.cn/help/getting-started", false},
        {link("help/" + std::string(226, 'a')), true},   // 256 bytes
        {link("help/" + std::string(227, 'a')), false},  // 257 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(with_blocks(linked(c.href)).ok(), c.ok);
        // The document and the bare link check must agree on each address, so a rule changed in
        // one place alone shows up here.
        EXPECT_EQ(is_content_link(c.href, test_hosts().productWebsitePrefix), c.ok);
    }
    // Kept out of the table because its `href` is a text and this case needs a number.
    EXPECT_FALSE(with_blocks(Json::array({{{"type", "paragraph"}, {"content", {{{"text", "a"}, {"href", 1}}}}}})));
}

TEST(BlockTree, Lists) {
    struct Case {
        const char* name;
        Json block;
        bool ok;
    };
    // Nesting stops one level down: an item's child list may not hold a child list itself.
    // `ordered` has to be a real boolean, so 1 is not converted, and the item that is an empty
    // object fails for want of content.
    const Case cases[] = {
        {"flat", list(true, {item("a")}), true},
        {"child list", list(true, {item("a", list(false, {item("b")}))}), true},
        {"child list inside a child list", list(true, {item("a", list(false, {item("b", list(false, {item("c")}))}))}),
         false},
        {"children a paragraph", list(true, {item("a", paragraph("p"))}), false},
        {"no items", list(true, Json::array()), false},
        {"ordered not boolean", {{"type", "list"}, {"ordered", 1}, {"items", {item("a")}}}, false},
        {"item with extra member", list(true, {{{"content", {run("a")}}, {"x", 1}}}), false},
        {"item without content", list(true, {Json::object()}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(with_blocks({c.block}).ok(), c.ok);
    }
}

TEST(BlockTree, ListPlainTextHasMarkersAndIndent) {
    const auto doc = with_blocks({list(true, {item("alpha"), item("beta", list(false, {item("gamma")}))})});
    ASSERT_TRUE(doc);
    // Numbering starts at 1 and follows the item's place. The child list is unordered, so its item
    // gets a dash, indented by two spaces. Items are parted by one line break, not by the blank
    // line used between blocks.
    EXPECT_EQ(doc->plainText, "1. alpha\n2. beta\n  - gamma");
}

TEST(BlockTree, DocumentPlainTextJoinsBlocksAndTrims) {
    const auto doc = validate_document(document_json());
    ASSERT_TRUE(doc);
    // A blank line parts the blocks, while a single line break stays within the text of one block,
    // as in the last two lines.
    EXPECT_EQ(doc->plainText, "新版本\n\nFaster cameras.\n\nThe camera list\n\nTour\nA short tour.");
    // Runs of spaces pass the run rule, but a blank document does not.
    const auto blank = with_blocks({paragraph("   "), paragraph("\xE3\x80\x80")});
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), ContentError::Format);
    // Over 8,192 bytes of plain text.
    EXPECT_TRUE(with_blocks({paragraph(std::string(8192, 'a'))}));
    // The separator counts towards the limit: 4,096 + 2 line breaks + 4,095 = 8,193, one byte
    // over, although the paragraphs alone hold 8,191.
    EXPECT_FALSE(with_blocks({paragraph(std::string(4096, 'a')), paragraph(std::string(4095, 'a'))}));
}

TEST(BlockTree, MediaReferences) {
    const Json image = media_json(kImageId, "image", 1000, 800, 600);
    const Json video = media_json(kVideoId, "video", 2000, 1280, 720);
    const Json poster = media_json(kPosterId, "image", 500, 1280, 720);
    auto picture = [](const char* id) { return Json{{"type", "image"}, {"resourceId", id}, {"alt", "a"}}; };
    auto film = [](const char* id, const char* poster_id) {
        return Json{{"type", "video"}, {"resourceId", id}, {"posterId", poster_id}, {"title", "t"}, {"summary", "s"}};
    };
    // Eight references to one picture pass; nine fail although there is one resource.
    Json eight = Json::array(), nine;
    for (int i = 0; i < 8; ++i) eight.push_back(picture(kImageId));
    nine = eight;
    nine.push_back(picture(kImageId));
    EXPECT_TRUE(with_blocks(eight, {image}));
    EXPECT_FALSE(with_blocks(nine, {image}));
    // A video counts one video and one picture reference.
    Json seven_and_video = Json::array();
    // Seven pictures and the video's poster make eight picture references, the most allowed, so
    // the picture added further down is the ninth.
    for (int i = 0; i < 7; ++i) seven_and_video.push_back(picture(kImageId));
    seven_and_video.push_back(film(kVideoId, kPosterId));
    EXPECT_TRUE(with_blocks(seven_and_video, {image, video, poster}));
    seven_and_video.push_back(picture(kImageId));
    EXPECT_FALSE(with_blocks(seven_and_video, {image, video, poster}));
    // Two videos fail; a kind mismatch fails; an unknown id fails.
    EXPECT_FALSE(with_blocks({film(kVideoId, kPosterId), film(kVideoId, kPosterId)}, {video, poster}));
    EXPECT_FALSE(with_blocks({picture(kVideoId)}, {video}));
    // The video names itself as its poster. The id is known, so it is the kind that refuses it: a
    // poster has to be an image.
    EXPECT_FALSE(with_blocks({film(kVideoId, kVideoId)}, {video}));
    EXPECT_FALSE(with_blocks({picture("0d0d0d0d-0000-4000-8000-000000000004")}, {image}));
    // A resource no block uses fails the document.
    EXPECT_FALSE(with_blocks({picture(kImageId)}, {image, poster}));
}

TEST(BlockTree, AltAndCaptionBlankness) {
    // A null `caption` leaves the member out, which is allowed; a caption that is present has to
    // hold more than blanks.
    auto picture = [](const Json& alt, const Json* caption) {
        Json b = {{"type", "image"}, {"resourceId", kImageId}, {"alt", alt}};
        if (caption) b["caption"] = *caption;
        return b;
    };
    // Blankness follows the set of content_trim: U+FEFF and U+00A0 count as blank, U+0085 does
    // not, so a caption of U+0085 alone passes.
    const Json image = media_json(kImageId, "image", 1000, 800, 600);
    const Json nel = "\xC2\x85";                                               // U+0085
    EXPECT_FALSE(with_blocks({picture("\xEF\xBB\xBF  ", nullptr)}, {image}));  // U+FEFF and spaces
    EXPECT_TRUE(with_blocks({picture("a", &nel)}, {image}));
    const Json nbsp = "\xC2\xA0";
    EXPECT_FALSE(with_blocks({picture("a", &nbsp)}, {image}));
    EXPECT_TRUE(with_blocks({picture(std::string(1200, 'a'), nullptr)}, {image}));
    // The limit lies at 1,200. The text is ASCII, where bytes and characters are the same number,
    // so this case does not show which of them is counted.
    EXPECT_FALSE(with_blocks({picture(std::string(1201, 'a'), nullptr)}, {image}));
}

TEST(ContentText, TrimSets) {
    // The two trims differ at both ends of this test: content_trim removes U+FEFF and keeps
    // U+0085, unicode_trim does the reverse. Swapping one for the other changes which texts count
    // as blank.
    EXPECT_EQ(content_trim("\xEF\xBB\xBF a \xE3\x80\x80"), "a");
    // The literal is split because a hex escape takes in all hex digits that follow: written in
    // one piece, the "a" would become part of \x85. The same holds for the split after \xBF below.
    EXPECT_EQ(content_trim("\xC2\x85"
                           "a"),
              "\xC2\x85"
              "a");
    EXPECT_EQ(unicode_trim("\xC2\x85 a\xE2\x80\xA9"), "a");
    EXPECT_EQ(unicode_trim("\xEF\xBB\xBF"
                           "a"),
              "\xEF\xBB\xBF"
              "a");
    EXPECT_EQ(content_trim(" \t\n "), "");
}

}  // namespace
}  // namespace qz::content
