#include "list_items.h"

#include <string>
#include <vector>

#include "code_blocks.h"
#include "task_lists.h"

namespace folvane::renderer {
namespace {

// Qt draws an item's marker on the item's own block. When a box follows, that block is empty and
// Qt lays it over the box's top edge; a fixed line height moves its line, and the marker with it,
// down to the box's first line of code (Qt puts the baseline 4/5 of the way down: 28 pixels, the
// box's padding and a line of code's ascent).
constexpr const char* ITEM_WITH_MARKER_ON_CODE =
    "<li style=\"line-height:35px; -qt-line-height-type:fixed\">";

// The bottom margin of a list outside items (ul and ol in the stylesheet). Inline rather than a
// class: Qt's import would try a classed rule on every list of the page.
constexpr const char* LIST_MARGIN = "margin-bottom:16px";

}  // namespace

void keep_text_after_blocks_in_items(std::span<cmark_node* const> tight_paragraphs,
                                     TreeEdits& edits) {
    for (cmark_node* paragraph : tight_paragraphs) {
        edits.replace_with_custom(paragraph, CMARK_NODE_CUSTOM_BLOCK,
                                  "<p style=\"margin-top:0px; margin-bottom:0px\">", "</p>");
    }
}

cmark_node* item_started_by(cmark_node* block) {
    cmark_node* const parent = cmark_node_parent(block);
    const bool starts = cmark_node_previous(block) == nullptr && parent != nullptr &&
                        cmark_node_get_type(parent) == CMARK_NODE_ITEM;
    return starts ? parent : nullptr;
}

bool is_tight_list_in_item(cmark_node* node) {
    if (node == nullptr || cmark_node_get_type(node) != CMARK_NODE_LIST) return false;
    cmark_node* const parent = cmark_node_parent(node);
    return parent != nullptr && cmark_node_get_type(parent) == CMARK_NODE_ITEM &&
           cmark_node_get_list_tight(node) != 0;
}

std::vector<cmark_node*> items_starting_with(std::span<cmark_node* const> code_blocks) {
    std::vector<cmark_node*> items;
    for (cmark_node* code : code_blocks) {
        if (cmark_node* item = item_started_by(code)) items.push_back(item);
    }
    return items;
}

cmark_node* list_ending_last_item(cmark_node* list) {
    cmark_node* const item = cmark_node_last_child(list);
    cmark_node* const last = item != nullptr ? cmark_node_last_child(item) : nullptr;
    return last != nullptr && cmark_node_get_type(last) == CMARK_NODE_LIST ? last : nullptr;
}

void move_gaps_below_nested_lists(std::span<cmark_node* const> lists, TreeEdits& edits) {
    for (cmark_node* list : lists) {
        // A list numbered as a table has left the tree, and a table holds its own margin.
        if (cmark_node_get_type(list) != CMARK_NODE_LIST || cmark_node_parent(list) == nullptr) {
            continue;
        }
        cmark_node* innermost = list_ending_last_item(list);
        if (innermost == nullptr) continue;
        while (cmark_node* nested = list_ending_last_item(innermost)) innermost = nested;
        // Inner first: writing a list out takes its items, and the lists in them, out of the tree.
        write_list(innermost, LIST_MARGIN, edits);
        write_list(list, "margin-bottom:0px", edits);
    }
}

void put_markers_beside_code(std::span<cmark_node* const> items, TreeEdits& edits) {
    for (cmark_node* item : items) {
        // A list already written (numbered as a table, or for an earlier item) has left the tree.
        cmark_node* const list = cmark_node_parent(item);
        if (list == nullptr || cmark_node_get_type(list) != CMARK_NODE_LIST) continue;
        write_list(list, {}, edits);
    }
}

void write_list(cmark_node* list, std::string_view style, TreeEdits& edits) {
    std::vector<cmark_node*> items;
    for (cmark_node* item = cmark_node_first_child(list); item != nullptr;
         item = cmark_node_next(item)) {
        items.push_back(item);
    }
    const bool tight = cmark_node_get_list_tight(list) != 0;
    const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
    std::string list_open = ordered ? "<ol" : "<ul";
    if (!ordered && holds_only_tasks(list)) list_open += " class=\"tasks\"";
    if (!style.empty()) list_open.append(" style=\"").append(style).append("\"");
    if (ordered && cmark_node_get_list_start(list) != 1) {
        list_open.append(" start=\"")
            .append(std::to_string(cmark_node_get_list_start(list)))
            .append("\"");
    }
    list_open += '>';
    edits.replace_with_custom(list, CMARK_NODE_CUSTOM_BLOCK, list_open.c_str(),
                              ordered ? "</ol>" : "</ul>");

    for (cmark_node* item : items) {
        put_task_box(item);
        if (tight) unwrap_tight_paragraphs(item, edits);
        const char* item_open = starts_with_code_box(item) ? ITEM_WITH_MARKER_ON_CODE : "<li>";
        edits.replace_with_custom(item, CMARK_NODE_CUSTOM_BLOCK, item_open, "</li>");
    }
}

void unwrap_tight_paragraphs(cmark_node* item, TreeEdits& edits) {
    std::vector<cmark_node*> paragraphs;
    for (cmark_node* child = cmark_node_first_child(item); child != nullptr;
         child = cmark_node_next(child)) {
        if (cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH) paragraphs.push_back(child);
    }
    for (cmark_node* paragraph : paragraphs) {
        edits.replace_with_custom(paragraph, CMARK_NODE_CUSTOM_BLOCK, "", "");
    }
}

}  // namespace folvane::renderer
