/*
 * Turns block quotes into one-cell tables through the edits, as far as depth and budget allow.
 */
#include "block_quotes.h"

namespace folvane::renderer {

void draw_block_quotes(std::span<const BlockQuote> block_quotes, BoxBudget& budget,
                       TreeEdits& edits) {
    for (const BlockQuote& quote : block_quotes) {
        // The depth test comes first, so a quote nested too deep never asks the budget for a box.
        if (quote.depth >= MAX_BOXED_QUOTE_DEPTH || !budget.take(quote.node)) continue;
        edits.replace_with_custom(quote.node, CMARK_NODE_CUSTOM_BLOCK,
                                  "<table class=\"quote\" width=\"100%\" cellspacing=\"0\" "
                                  "cellpadding=\"0\"><tr><td class=\"quote\">",
                                  "</td></tr></table>");
    }
}

}  // namespace folvane::renderer
