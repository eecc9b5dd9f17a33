#pragma once

// GitHub's alerts: a block quote whose first line is only [!NOTE], [!TIP],
// [!IMPORTANT], [!WARNING] or [!CAUTION] (any letter case) shows as a box in
// the kind's colour under a title line with the kind's name and symbol.

#include <span>
#include <vector>

#include "box_budget.h"
#include "document_nodes.h"
#include "tree_edits.h"

namespace folvane::renderer {

// Returns the quotes that are not alerts, for draw_block_quotes. Alerts past
// the budget stay ordinary quotes.
std::vector<BlockQuote> show_alerts(std::span<const BlockQuote> block_quotes, BoxBudget& budget,
                                    TreeEdits& edits);

}  // namespace folvane::renderer
