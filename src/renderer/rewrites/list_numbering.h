#pragma once

// Numbered lists that start at another number than 1. Qt 6.4 ignores
// <ol start> and counts from 1, so such a list becomes a table whose first
// column holds the numbers, right-aligned where Qt puts its own markers.

#include <cmark-gfm.h>

#include <span>

#include "box_budget.h"
#include "tree_edits.h"

namespace folvane::renderer {

// Rows the tables may have in all; later lists count from 1, as a table is
// slow for Qt to import.
constexpr size_t MAX_RENUMBERED_ITEMS = 1'000;

// Lists past the budget count from 1 too.
void number_ordered_lists(std::span<cmark_node* const> lists, BoxBudget& budget, TreeEdits& edits);

}  // namespace folvane::renderer
