#pragma once

// List items that hold other blocks than text keep them inside the item: Qt's
// import drew text that follows a box (a code block, a quote) bare in a tight
// item at the page margin.

#include <cmark-gfm.h>

#include <span>

#include "tree_edits.h"

namespace folvane::renderer {

// Before the list rewrites: a paragraph block keeps the text inside the item.
void keep_text_after_blocks_in_items(std::span<cmark_node* const> tight_paragraphs,
                                     TreeEdits& edits);

// Paragraphs of a tight list render bare only while their grandparent is a
// list node; a rewrite that replaces the list unwraps them itself.
void unwrap_tight_paragraphs(cmark_node* item, TreeEdits& edits);

}  // namespace folvane::renderer
