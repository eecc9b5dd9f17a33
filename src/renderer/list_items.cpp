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

std::vector<cmark_node*> items_starting_with(std::span<cmark_node* const> code_blocks) {
    std::vector<cmark_node*> items;
    for (cmark_node* code : code_blocks) {
        if (cmark_node* item = item_started_by(code)) items.push_back(item);
    }
    return items;
}

void put_markers_beside_code(std::span<cmark_node* const> items, TreeEdits& edits) {
    for (cmark_node* item : items) {
        // A list already written (numbered as a table, or for an earlier item) has left the tree.
        cmark_node* const list = cmark_node_parent(item);
        if (list == nullptr || cmark_node_get_type(list) != CMARK_NODE_LIST) continue;
        write_list(list, "<ul>", edits);
    }
}

void write_list(cmark_node* list, const char* bullet_list_open, TreeEdits& edits) {
    std::vector<cmark_node*> items;
    for (cmark_node* item = cmark_node_first_child(list); item != nullptr;
         item = cmark_node_next(item)) {
        items.push_back(item);
    }
    const bool tight = cmark_node_get_list_tight(list) != 0;
    std::string list_open = bullet_list_open;
    const char* list_close = "</ul>";
    if (cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
        const int start = cmark_node_get_list_start(list);
        list_open = start == 1 ? "<ol>" : "<ol start=\"" + std::to_string(start) + "\">";
        list_close = "</ol>";
    }
    edits.replace_with_custom(list, CMARK_NODE_CUSTOM_BLOCK, list_open.c_str(), list_close);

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
