#pragma once

// Headings get ids a link can reach (GitHub's slugs, unique in the page), and
// the Contents tree is built from them.

#include <cmark-gfm.h>

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "renderer.h"
#include "tree_edits.h"

namespace folvane::renderer {

// One heading as it was anchored, in document order.
struct HeadingToken {
    int level = 1;
    std::string id;
    std::string name;
};

// Hands out heading ids that are unique in the page, also against the ids
// taken by something else (the footnotes).
class IdAllocator {
public:
    void reserve(std::string id) { used_.insert(std::move(id)); }
    std::string unique_id(std::string base);
    // Room for `count` more ids, so that the ids taken are never hashed again as they grow.
    void make_room(size_t count) { used_.reserve(used_.size() + count); }

private:
    std::unordered_set<std::string> used_;
    std::unordered_map<std::string, int> last_suffix_;
};

// GitHub's rule: lower case, keep letters, marks, numbers, connector punctuation
// and hyphens, turn spaces into hyphens, drop everything else.
std::string github_slug(std::string_view text);

// Gives each heading its id and returns them in order.
std::vector<HeadingToken> anchor_headings(std::span<cmark_node* const> headings, IdAllocator& ids,
                                          TreeEdits& edits);

// A heading nests under the nearest earlier heading of a lower level; headings
// without one are top level. The entries take the tokens' strings.
std::vector<TocEntry> _toc_tokens_to_entries(std::span<HeadingToken> tokens);

}  // namespace folvane::renderer
