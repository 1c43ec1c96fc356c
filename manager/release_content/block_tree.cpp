/*
 * Walks a document's blocks recursively, checking each against a closed set of keys and budgets
 * while building its plain text. collect_block_texts sends each block to validate_content_blocks,
 * which branches on the type; lists call back into it for nested lists, and text ends in
 * validate_inline_text. Node counts, media counts and used resource ids build up in the shared
 * ValidationContext, so a context must start fresh for each document. The first broken rule ends
 * the walk with an error.
 */
#include "manager/release_content/block_tree.h"

#include "manager/release_content/content_text.h"

namespace qz::content {

namespace {

constexpr ContentError kFormat = ContentError::Format;

// Adds one node; fails above the level or node budget.
bool count_node(ValidationContext& context, uint64_t level) {
    // The node is counted before the test, so node 200 passes and node 201 fails. The total runs
    // across all blocks of the context.
    ++context.nodes;
    return level <= kMaxContentLevel && context.nodes <= kMaxContentNodes;
}

bool valid_marks(const Json& marks) {
    // An empty array passes. As repeats are refused below, no valid list can be longer than the
    // three known marks.
    if (!marks.is_array() || marks.size() > 3) return false;
    std::set<std::string_view> seen;
    for (const Json& mark : marks) {
        if (!mark.is_string()) return false;
        const auto& m = mark.get_ref<const std::string&>();
        if (m != "strong" && m != "em" && m != "code") return false;
        if (!seen.insert(m).second) return false;
    }
    return true;
}

// Accepts runs of lowercase letters and digits with single separators between them. With "-/",
// "a-b/c" passes, "a--b" fails at the second dash, and "a/" fails at the end because no segment is
// open.
bool link_segments(std::string_view rest, std::string_view separators) {
    if (rest.empty()) return false;
    bool segment_open = false;
    for (const char c : rest) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            segment_open = true;
        } else if (separators.find(c) != std::string_view::npos) {
            if (!segment_open) return false;
            segment_open = false;
        } else {
            return false;
        }
    }
    return segment_open;
}

// Levels rise by two per list: a top list is at level 1, its items at 2, their runs and a nested
// list at 3, the nested items at 4 and their runs at 5. Depth 0 is the outer list and 1 the nested
// one; a third list fails on depth.
ContentResult<std::string> validate_list(ValidationContext& context, const Json& block, uint64_t level,
                                         uint64_t depth) {
    if (depth > 1) return kFormat;
    if (!check_allowed_keys(block, {"type", "ordered", "items"})) return kFormat;
    const Json& ordered = block["ordered"];
    if (!ordered.is_boolean()) return kFormat;
    const Json& items = block["items"];
    if (!items.is_array() || items.empty() || items.size() > 200) return kFormat;
    const std::string indent = depth == 1 ? "  " : "";
    std::string text;
    uint64_t position = 0;
    for (const Json& item : items) {
        ++context.nodes;
        // The item sits one level below its list, so a list level above 5 would put it past the
        // maximum of 6.
        if (level > 5 || context.nodes > kMaxContentNodes) return kFormat;
        if (!check_allowed_keys(item, {"content"}, {"children"})) return kFormat;
        ++position;
        const std::string marker = ordered.get<bool>() ? std::to_string(position) + "." : "-";
        auto runs = validate_inline_text(context, item["content"], level + 2);
        if (!runs) return runs.error();
        if (!text.empty()) text += '\n';
        // Numbers restart at 1 in each list. An ordered item "Fix" with a nested bullet "Disk"
        // becomes "1. Fix", a line feed and "  - Disk".
        text += indent + marker + " " + *runs;
        if (const Json* children = member(item, "children")) {
            const std::string* type = text_member(*children, "type");
            // validate_content_blocks would accept other block types too, so this test is what
            // keeps paragraphs or pictures out of an item's children.
            if (!type || *type != "list") return kFormat;
            auto child = validate_content_blocks(context, *children, level + 2, depth + 1);
            if (!child) return child.error();
            text += '\n' + *child;
        }
    }
    return text;
}

}  // namespace

ContentResult<Ok> use_resource(ValidationContext& context, const Json& value, ReleaseMediaKind kind) {
    if (!value.is_string() || !context.resources) return kFormat;
    const auto& id = value.get_ref<const std::string&>();
    const auto it = context.resources->find(id);
    if (it == context.resources->end() || it->second.kind != kind) return kFormat;
    // The set keeps each id once, while the counter below rises with every reference. One image
    // shown twice is one used resource but two of the eight allowed references.
    context.usedResources.insert(id);
    uint64_t& counter = kind == ReleaseMediaKind::Image ? context.imageReferences : context.videoReferences;
    ++counter;
    if (context.imageReferences > 8 || context.videoReferences > 1) return kFormat;
    return Ok{};
}

bool is_content_link(std::string_view href, std::string_view website_prefix) {
    if (href.size() < 25 || href.size() > 256) return false;
    // An empty prefix would match every link, so it is refused.
    if (website_prefix.empty() || href.substr(0, website_prefix.size()) != website_prefix) return false;
    const std::string_view rest = href.substr(website_prefix.size());
    constexpr std::string_view kHelp = "help/", kSoftware = "software/";
    if (rest.substr(0, kHelp.size()) == kHelp) return link_segments(rest.substr(kHelp.size()), "-/");
    // Only a dash separates here, so "software/my-tool" fits the path rule and "software/my/tool"
    // does not; help paths may have several parts.
    if (rest.substr(0, kSoftware.size()) == kSoftware) return link_segments(rest.substr(kSoftware.size()), "-");
    return false;
}

ContentResult<std::string> validate_inline_text(ValidationContext& context, const Json& value, uint64_t level) {
    if (!value.is_array() || value.empty() || value.size() > 200) return kFormat;
    std::string text;
    for (const Json& run : value) {
        // Each run spends a node. A lone paragraph with 200 runs passes the array limit but fails
        // at its last run, because the paragraph itself took the first node.
        if (!count_node(context, level)) return kFormat;
        if (!check_allowed_keys(run, {"text"}, {"marks", "href"})) return kFormat;
        const auto run_text = validate_content_text(run["text"], 8192, /*blank_allowed=*/true);
        if (!run_text) return kFormat;
        if (const Json* marks = member(run, "marks"); marks && !valid_marks(*marks)) return kFormat;
        if (const Json* href = member(run, "href")) {
            if (!href->is_string() || !is_content_link(href->get_ref<const std::string&>(), context.websitePrefix))
                return kFormat;
        }
        // Runs join without a separator, so any space between words must be in the runs
        // themselves. Marks and links are checked but leave no trace in the text.
        text += *run_text;
    }
    return text;
}

ContentResult<std::string> validate_content_blocks(ValidationContext& context, const Json& block, uint64_t level,
                                                   uint64_t depth) {
    if (!count_node(context, level)) return kFormat;
    const std::string* type = text_member(block, "type");
    if (!type) return kFormat;

    if (*type == "paragraph" || *type == "quote") {
        if (!check_allowed_keys(block, {"type", "content"})) return kFormat;
        return validate_inline_text(context, block["content"], level + 1);
    }
    if (*type == "heading") {
        if (!check_allowed_keys(block, {"type", "level", "content"})) return kFormat;
        if (!bounded_integer(block["level"], 2, 3)) return kFormat;
        return validate_inline_text(context, block["content"], level + 1);
    }
    if (*type == "image") {
        if (!check_allowed_keys(block, {"type", "resourceId", "alt"}, {"caption"})) return kFormat;
        if (auto used = use_resource(context, block["resourceId"], ReleaseMediaKind::Image); !used) return used.error();
        auto alt = validate_content_text(block["alt"], 1200, false);
        if (!alt) return kFormat;
        std::string text = std::move(*alt);
        if (const Json* caption = member(block, "caption")) {
            auto c = validate_content_text(*caption, 1200, false);
            if (!c) return kFormat;
            text += '\n' + *c;
        }
        return text;
    }
    if (*type == "video") {
        if (!check_allowed_keys(block, {"type", "resourceId", "posterId", "title", "summary"})) return kFormat;
        if (auto used = use_resource(context, block["resourceId"], ReleaseMediaKind::Video); !used) return used.error();
        // The poster counts as an image reference, which leaves seven for the rest of a document
        // that has a video.
        if (auto used = use_resource(context, block["posterId"], ReleaseMediaKind::Image); !used) return used.error();
        auto title = validate_content_text(block["title"], 600, false);
        if (!title) return kFormat;
        auto summary = validate_content_text(block["summary"], 2400, false);
        if (!summary) return kFormat;
        return *title + '\n' + *summary;
    }
    if (*type == "list") return validate_list(context, block, level, depth);
    return kFormat;
}

ContentResult<std::vector<std::string>> collect_block_texts(const Json& blocks, ValidationContext& context) {
    if (!blocks.is_array()) return kFormat;
    std::vector<std::string> texts;
    for (const Json& block : blocks) {
        auto text = validate_content_blocks(context, block, 1, 0);
        if (!text) return text.error();
        texts.push_back(std::move(*text));
    }
    return texts;
}

std::string document_plain_text(const std::vector<std::string>& block_texts) {
    std::string joined;
    for (size_t i = 0; i < block_texts.size(); ++i) {
        // The test uses the index and not the joined text, so a separator also follows a first
        // block whose text is empty; the final trim removes it.
        if (i > 0) joined += "\n\n";
        joined += block_texts[i];
    }
    return std::string(content_trim(joined));
}

}  // namespace qz::content
