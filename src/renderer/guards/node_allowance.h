#pragma once

#include <cmark-gfm.h>

#include <cstddef>
#include <string_view>

#include "guard_text.h"
#include "render_guards.h"

namespace folvane::renderer::guards {

// What a paragraph or raw HTML costs Qt's import, in plain nodes.
size_t weight_of_text_block(cmark_node* node, cmark_node_type type);

// What a node costs Qt's import, in plain nodes, as the node allowance counts it. Inline: it
// weighs every node of the page.
inline size_t node_weight(cmark_node* node, cmark_node_type type) {
    switch (type) {
        case CMARK_NODE_HEADING:
            return HEADING_WEIGHT;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_HTML_INLINE:
            return weight_of_text_block(node, type);
        case CMARK_NODE_CODE_BLOCK:
            return 4;
        case CMARK_NODE_ITEM:
            return 2;
        case CMARK_NODE_IMAGE:
            return IMAGE_WEIGHT;
        default:
            return 1;
    }
}

// Weighs nodes in document order against the node allowance and MAX_PAGE_HEADINGS.
class AllowanceMeter {
public:
    explicit AllowanceMeter(size_t allowance) : allowance_(allowance) {}
    // Whether the page passes its bounds with `node`, weighed after the nodes before it.
    bool passes_with(cmark_node* node, cmark_node_type type) {
        weight_ += node_weight(node, type);
        return weight_ > allowance_ ||
               (type == CMARK_NODE_HEADING && ++headings_ > MAX_PAGE_HEADINGS);
    }

private:
    size_t allowance_;
    size_t weight_ = 0;
    size_t headings_ = 0;
};

// The first node, in document order, with which the page passes `allowance` (or
// MAX_PAGE_HEADINGS), or null: a walk that only weighs.
cmark_node* first_node_past_allowance(cmark_node* document, size_t allowance);

// The block that passes the node allowance when `first_node_past` is the first node,
// in document order, with which the nodes' weights pass it: its top-level block, or
// inside lists and block quotes the block or list item that holds it.
cmark_node* block_past_allowance(cmark_node* document, cmark_node* first_node_past);

enum class TailCut {
    none,
    appended,  // source text after the page, which lost nothing
    cut,       // the tree lost its nodes from `first` on
};

// From `first` on (the block past the node allowance, or null), the document shows
// as its source, and so does the text cmark-gfm wasn't given. Footnote definitions
// stay: cmark-gfm has moved them to the end, away from their source text.
// The source text takes its lines and wrapped bytes from `budget`. Its words are
// looked at only where `may_hold_long_words` says one may pass MAX_WORD_LENGTH.
TailCut show_tail_as_source(cmark_node* document, std::string_view source, size_t parsed_size,
                            cmark_node* first, SourceBudget& budget,
                            bool may_hold_long_words = true);

}  // namespace folvane::renderer::guards
