#include "list_items.h"

#include <vector>

namespace folvane::renderer {

void keep_text_after_blocks_in_items(std::span<cmark_node* const> tight_paragraphs,
                                     TreeEdits& edits) {
    for (cmark_node* paragraph : tight_paragraphs) {
        edits.replace_with_custom(paragraph, CMARK_NODE_CUSTOM_BLOCK,
                                  "<p style=\"margin-top:0px; margin-bottom:0px\">", "</p>");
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
