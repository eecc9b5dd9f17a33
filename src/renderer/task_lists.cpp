#include "task_lists.h"

#include <cmark-gfm-core-extensions.h>

#include <string>
#include <vector>

namespace folvane::renderer {
namespace {

// Task markers of numbered lists; the no-break space keeps the box on the line
// of the text.
constexpr const char* BALLOT_BOX = "\u2610\u00a0";
constexpr const char* BALLOT_BOX_CHECKED = "\u2611\u00a0";

// In a bullet list Qt draws real checkbox markers for <li class="checked|unchecked">;
// in a numbered list those markers would replace the numbers, so the item keeps
// its number and starts with a ballot-box character instead.
void draw_task_list(cmark_node* list, TreeEdits& edits) {
    cmark_syntax_extension* const tasklist = cmark_find_syntax_extension("tasklist");
    const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
    const bool tight = cmark_node_get_list_tight(list) != 0;

    std::string list_open = "<ul>";
    if (ordered) {
        const int start = cmark_node_get_list_start(list);
        list_open = start == 1 ? "<ol>" : "<ol start=\"" + std::to_string(start) + "\">";
    }
    std::vector<cmark_node*> items;
    for (cmark_node* item = cmark_node_first_child(list); item != nullptr;
         item = cmark_node_next(item)) {
        items.push_back(item);
    }
    edits.replace_with_custom(list, CMARK_NODE_CUSTOM_BLOCK, list_open.c_str(),
                              ordered ? "</ol>" : "</ul>");

    for (cmark_node* item : items) {
        const bool is_task = cmark_node_get_syntax_extension(item) == tasklist;
        const bool checked = is_task && cmark_gfm_extensions_get_tasklist_item_checked(item);
        const char* item_open = "<li>";
        if (is_task && !ordered) {
            item_open = checked ? "<li class=\"checked\">" : "<li class=\"unchecked\">";
        }

        cmark_node* first_paragraph = cmark_node_first_child(item);
        if (first_paragraph != nullptr &&
            cmark_node_get_type(first_paragraph) != CMARK_NODE_PARAGRAPH) {
            first_paragraph = nullptr;
        }
        if (is_task && ordered) {
            const char* box = checked ? BALLOT_BOX_CHECKED : BALLOT_BOX;
            if (first_paragraph != nullptr) {
                TreeEdits::insert_custom(CMARK_NODE_CUSTOM_INLINE, box, nullptr, first_paragraph);
            } else {
                TreeEdits::insert_custom(CMARK_NODE_CUSTOM_BLOCK, box, nullptr, item);
            }
        }
        // Paragraphs of a tight list render bare only while their grandparent
        // is a list node; that list is gone now, so unwrap them here.
        if (tight) {
            std::vector<cmark_node*> paragraphs;
            for (cmark_node* child = cmark_node_first_child(item); child != nullptr;
                 child = cmark_node_next(child)) {
                if (cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH) {
                    paragraphs.push_back(child);
                }
            }
            for (cmark_node* paragraph : paragraphs) {
                edits.replace_with_custom(paragraph, CMARK_NODE_CUSTOM_BLOCK, "", "");
            }
        }
        edits.replace_with_custom(item, CMARK_NODE_CUSTOM_BLOCK, item_open, "</li>");
    }
}

}  // namespace

void draw_task_lists(std::span<cmark_node* const> task_lists, TreeEdits& edits) {
    for (cmark_node* list : task_lists) draw_task_list(list, edits);
}

}  // namespace folvane::renderer
