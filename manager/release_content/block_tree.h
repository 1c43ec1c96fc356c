#pragma once
// The validator of a release-content document's "blocks": headings,
// paragraphs, quotes, lists, pictures and one video, their inline runs,
// marks and links, within the node, nesting, text and media budgets; and
// each block's plain text. One ValidationContext per document.
#include "manager/release_content/content_error.h"
#include "manager/release_content/json_rules.h"
#include "manager/release_content/media_resource.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qz::content {

struct ValidationContext {
    // The document's media resources by id.
    const std::map<std::string, MediaResource, std::less<>>* resources = nullptr;
    // The https origin of the product website followed by "/".
    std::string_view websitePrefix;
    uint64_t nodes = 0;
    uint64_t imageReferences = 0;
    uint64_t videoReferences = 0;
    std::set<std::string, std::less<>> usedResources;
};

inline constexpr uint64_t kMaxContentNodes = 200;
inline constexpr uint64_t kMaxContentLevel = 6;

// Validates the blocks in order (level 1, list depth 0); their plain texts.
ContentResult<std::vector<std::string>> collect_block_texts(const Json& blocks, ValidationContext& context);

// One block at `level` and list depth `depth`; its plain text.
ContentResult<std::string> validate_content_blocks(ValidationContext& context, const Json& block, uint64_t level,
                                                   uint64_t depth);

// An array of inline runs at `level`; the runs' texts joined.
ContentResult<std::string> validate_inline_text(ValidationContext& context, const Json& value, uint64_t level);

// A reference to a resource of `kind`, counted.
ContentResult<Ok> use_resource(ValidationContext& context, const Json& value, ReleaseMediaKind kind);

// A link to the product website's help or software pages.
bool is_content_link(std::string_view href, std::string_view website_prefix);

// The document's plain text: the block texts joined by two line feeds,
// trimmed of release-content white space.
std::string document_plain_text(const std::vector<std::string>& block_texts);

}  // namespace qz::content
