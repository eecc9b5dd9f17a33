#include "box_gaps.h"

#include <string>
#include <string_view>

namespace folvane::renderer {

bool follows_box(cmark_node* block) {
    cmark_node* const previous = cmark_node_previous(block);
    if (previous == nullptr) return false;
    switch (cmark_node_get_type(previous)) {
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_BLOCK_QUOTE:
            return true;
        default:
            return std::string_view(cmark_node_get_type_string(previous)) == "table";
    }
}

void close_gaps_above_rules(std::span<cmark_node* const> rules, TreeEdits& edits) {
    const std::string rule = std::string("<hr") + TOP_MARGIN_AFTER_BOX + " />";
    for (cmark_node* break_node : rules) {
        if (follows_box(break_node)) {
            edits.replace_with_custom(break_node, CMARK_NODE_CUSTOM_BLOCK, rule.c_str(), "");
        }
    }
}

}  // namespace folvane::renderer
