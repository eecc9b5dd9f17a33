/*
 * Swaps each given node for a custom inline that wraps its content in s tags.
 */
#include "strikethrough.h"

namespace folvane::renderer {

void strike_through(std::span<cmark_node* const> strikethroughs, TreeEdits& edits) {
    for (cmark_node* node : strikethroughs) {
        edits.replace_with_custom(node, CMARK_NODE_CUSTOM_INLINE, "<s>", "</s>");
    }
}

}  // namespace folvane::renderer
