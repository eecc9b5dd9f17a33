#include "block_quotes.h"

namespace folvane::renderer {

void draw_block_quotes(std::span<const BlockQuote> block_quotes, BoxBudget& budget,
                       TreeEdits& edits) {
    // Styled in place: a stylesheet rule naming td would be tried on every cell of the page.
    for (const BlockQuote& quote : block_quotes) {
        if (quote.depth >= MAX_BOXED_QUOTE_DEPTH || !budget.take(quote.node)) continue;
        edits.replace_with_custom(
            quote.node, CMARK_NODE_CUSTOM_BLOCK,
            "<table class=\"quote\" style=\"border-style: none; margin-bottom: 16px\" "
            "width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
            "<td class=\"quote\" style=\"border-style: none; border-width: 0px; "
            "padding: 0px 16px; border-left: 4px solid #d1d9e0; "
            "color: #59636e\">",
            "</td></tr></table>");
    }
}

}  // namespace folvane::renderer
