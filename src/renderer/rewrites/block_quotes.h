#pragma once

// Block quotes with GitHub's grey bar on the left. Qt draws no border on a
// block, so a quote becomes a one-cell table whose cell has a left border.

#include <span>

#include "box_budget.h"
#include "document_nodes.h"
#include "tree_edits.h"

namespace folvane::renderer {

// Quotes nested deeper than this keep Qt's plain indented block: every level
// of nested tables doubles the work of Qt's table layout.
constexpr int MAX_BOXED_QUOTE_DEPTH = 2;
// Quotes past the budget stay plain.
void draw_block_quotes(std::span<const BlockQuote> block_quotes, BoxBudget& budget,
                       TreeEdits& edits);

}  // namespace folvane::renderer
