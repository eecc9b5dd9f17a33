#pragma once

#include <cmark-gfm.h>

#include <cstddef>
#include <string_view>

namespace folvane::renderer::guards {

// What a node costs Qt's import, in plain nodes, as the node allowance counts it.
size_t node_weight(cmark_node* node, cmark_node_type type);

// The first node, in document order, with which the nodes' weights pass `allowance`,
// or null: a walk that only weighs.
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
TailCut show_tail_as_source(cmark_node* document, std::string_view source, size_t parsed_size,
                            cmark_node* first);

}  // namespace folvane::renderer::guards
