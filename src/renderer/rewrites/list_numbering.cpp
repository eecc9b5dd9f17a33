/*
 * Turns the lists it is given into tables, one row per item, with the number counted up in the
 * first cell. Lists are taken in order against a row cap and the caller's budget; one that is
 * refused stays a list node.
 */
#include "list_numbering.h"

#include <string>
#include <vector>

#include "code_blocks.h"
#include "list_items.h"
#include "task_lists.h"

namespace folvane::renderer {
namespace {

// Qt indents a list by 40 pixels and ends its marker a space before the text.
constexpr const char* LIST_OPEN =
    "<table class=\"numbered\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">";

void number_list(cmark_node* list, const std::vector<cmark_node*>& items, TreeEdits& edits) {
    const bool tight = cmark_node_get_list_tight(list) != 0;
    int number = cmark_node_get_list_start(list);
    edits.replace_with_custom(list, CMARK_NODE_CUSTOM_BLOCK, LIST_OPEN, "</table>");
    std::string row;
    for (cmark_node* item : items) {
        // Comes before the unwrapping: the box goes inside the item's first child only while that
        // is still a paragraph.
        put_task_box(item);
        if (tight) unwrap_tight_paragraphs(item, edits);
        row = "<tr><td class=\"list-number\" width=\"40\" align=\"right\" valign=\"top\"";
        if (starts_with_code_box(item)) row += NUMBER_CELL_BESIDE_CODE;
        row += '>';
        row += std::to_string(number++);
        row += ".\u00a0</td><td class=\"list-item\" valign=\"top\">";
        edits.replace_with_custom(item, CMARK_NODE_CUSTOM_BLOCK, row.c_str(), "</td></tr>");
    }
}

}  // namespace

void number_ordered_lists(std::span<cmark_node* const> lists, BoxBudget& budget, TreeEdits& edits) {
    size_t rows = 0;
    std::vector<cmark_node*> items;
    for (cmark_node* list : lists) {
        items.clear();
        for (cmark_node* item = cmark_node_first_child(list); item != nullptr;
             item = cmark_node_next(item)) {
            items.push_back(item);
        }
        // Counted before the budget is asked, so refused lists use up rows too: after 600 items, a
        // list of 500 makes 1100 and ends the pass, even for shorter lists behind it.
        rows += items.size();
        if (rows > MAX_RENUMBERED_ITEMS) return;
        if (budget.take(list)) number_list(list, items, edits);
    }
}

}  // namespace folvane::renderer
