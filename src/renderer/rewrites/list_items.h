#pragma once

// List items that hold other blocks than text keep them inside the item: Qt's
// import drew text that follows a box (a code block, a quote) bare in a tight
// item at the page margin, and the marker of an item that starts with a code
// box on a line of its own above the box.

#include <cmark-gfm.h>

#include <span>
#include <string_view>
#include <vector>

#include "tree_edits.h"

namespace folvane::renderer {

// Where a number written beside a code box sits (in its table cell): level with the box's first
// line of code, its baseline below the box's 16-pixel padding.
constexpr const char* NUMBER_CELL_BESIDE_CODE = " style=\"padding-top:13px\"";

// Before the list rewrites: a paragraph block keeps the text inside the item.
void keep_text_after_blocks_in_items(std::span<cmark_node* const> tight_paragraphs,
                                     TreeEdits& edits);

// The list item whose first block is `block`, if there is one.
cmark_node* item_started_by(cmark_node* block);

// Whether `node` is a tight list inside a list item: it ends with no gap below it, as the
// item's text does.
bool is_tight_list_in_item(cmark_node* node);

// The items whose first block is one of `code_blocks`, before the code is boxed.
std::vector<cmark_node*> items_starting_with(std::span<cmark_node* const> code_blocks);

// After the code is boxed and the lists are numbered: the items still in one of Qt's lists show
// their marker level with the first line of their code box.
void put_markers_beside_code(std::span<cmark_node* const> items, TreeEdits& edits);

// The list that ends the last item of `list`, if one does.
cmark_node* list_ending_last_item(cmark_node* list);

// Qt gives a list's bottom margin to the first block of its last item, even where a list of
// the item's own follows that block. Each of `lists` (none inside an item) hands its margin to
// the innermost list that ends it, so the gap falls below the whole list.
void move_gaps_below_nested_lists(std::span<cmark_node* const> lists, TreeEdits& edits);

// Writes a list of Qt's as custom blocks, for items that carry markup of their own: a task's box,
// a marker beside a code box. `style` is its own inline style, or empty.
void write_list(cmark_node* list, std::string_view style, TreeEdits& edits);

// Paragraphs of a tight list render bare only while their grandparent is a
// list node; a rewrite that replaces the list unwraps them itself.
void unwrap_tight_paragraphs(cmark_node* item, TreeEdits& edits);

}  // namespace folvane::renderer
