#pragma once

// The nodes the page rewrites work on, found in one walk over the parsed tree.

#include <cmark-gfm.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "source_traits.h"

namespace folvane::renderer {

struct BlockQuote {
    cmark_node* node = nullptr;
    int depth = 0;  // block quotes around it

    friend bool operator==(const BlockQuote&, const BlockQuote&) = default;
};

struct DocumentNodes {
    std::vector<cmark_node*> headings;
    std::vector<cmark_node*> code_blocks;
    std::vector<cmark_node*> thematic_breaks;
    std::vector<cmark_node*> footnote_definitions;
    // References per footnote number (their literal).
    std::unordered_map<int, int> footnote_reference_counts;
    // Lists holding at least one task item, each once.
    std::vector<cmark_node*> task_lists;
    std::vector<cmark_node*> strikethroughs;
    // Outer quotes before the quotes inside them.
    std::vector<BlockQuote> block_quotes;
    // Numbered lists that start at another number than 1, outermost only.
    std::vector<cmark_node*> renumbered_lists;
    // Lists outside items whose last item ends with a list of its own.
    std::vector<cmark_node*> lists_ending_in_lists;
    // HTML blocks that open a <details> block.
    std::vector<cmark_node*> details_openings;
    // Text nodes holding a shortcode's shape (emoji.h), where an emoji may be.
    std::vector<cmark_node*> texts_with_colons;
    // Paragraphs of tight list items that follow another block of the item.
    std::vector<cmark_node*> tight_paragraphs_after_blocks;
    std::vector<cmark_node*> images;
    // Raw HTML blocks and inline tags; they may hold <img> tags.
    std::vector<cmark_node*> raw_html;

    friend bool operator==(const DocumentNodes&, const DocumentNodes&) = default;
};

// Builds DocumentNodes as a walk over the tree enters and leaves its nodes, so that
// another walk (the guards') can index the tree on its way.
class NodeIndexer {
public:
    // With the `lines` the tree was parsed from, a text is read only where its block's
    // lines may hold the colons of an emoji shortcode.
    explicit NodeIndexer(const SourceLines* lines = nullptr);
    // Inline where the walk most often is: in text the emoji rewrite needn't read.
    void enter(cmark_node* node, cmark_node_type type) {
        if (type != CMARK_NODE_TEXT || may_hold_colons_) index(node, type);
    }
    void leave(cmark_node* node, cmark_node_type type) {
        if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) may_hold_colons_ = true;
        if (type == CMARK_NODE_BLOCK_QUOTE) --quote_depth_;
        if (type == CMARK_NODE_LIST) leave_list(node);
    }
    DocumentNodes take() { return std::move(nodes_); }

private:
    void index(cmark_node* node, cmark_node_type type);
    void leave_list(cmark_node* list);

    DocumentNodes nodes_;
    cmark_syntax_extension* tasklist_;
    cmark_syntax_extension* strikethrough_;
    const SourceLines* lines_;
    bool may_hold_colons_ = true;  // the text of the paragraph or heading walked
    cmark_node* last_task_list_ = nullptr;
    int quote_depth_ = 0;
    int renumbered_depth_ = 0;
};

// In document order, nodes inside others after them. With the `lines` the tree was
// parsed from, texts are read only where their block's lines say they may matter.
DocumentNodes index_nodes(cmark_node* document, const SourceLines* lines = nullptr);

}  // namespace folvane::renderer
