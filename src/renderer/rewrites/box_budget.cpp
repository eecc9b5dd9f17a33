/*
 * Adds up the text under a block by walking its subtree and grants a box only if both the bytes
 * and the box count left for the page allow it.
 */
#include "box_budget.h"

#include <cstring>

#include "cmark_handles.h"

namespace folvane::renderer {

bool BoxBudget::take(cmark_node* block) {
    if (boxes_left_ == 0) return false;
    size_t bytes = 0;
    const IterPtr iter(cmark_iter_new(block));
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        if (event != CMARK_EVENT_ENTER) continue;
        cmark_node* const node = cmark_iter_get_node(iter.get());
        // A code block already boxed holds its markup as custom text.
        const char* literal = (cmark_node_get_type(node) == CMARK_NODE_CUSTOM_BLOCK)
                                  ? cmark_node_get_on_enter(node)
                                  : cmark_node_get_literal(node);
        if (literal == nullptr) continue;
        bytes += std::strlen(literal);
        // Nothing has been charged yet, so a refused block leaves the budget whole for smaller
        // ones after it.
        if (bytes > bytes_left_) return false;
    }
    bytes_left_ -= bytes;
    --boxes_left_;
    return true;
}

}  // namespace folvane::renderer
