/*
 * Replaces each thematic break with an hr styled inline to a fixed 4px line, taking the variant
 * with an 8px top margin when the block just before it is a code block, quote or table.
 */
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
            // Tables come from a cmark-gfm extension that registers its node type at run time, so
            // they can't be a case label and are matched by name.
            return std::string_view(cmark_node_get_type_string(previous)) == "table";
    }
}

void write_rules(std::span<cmark_node* const> rules, TreeEdits& edits) {
    // Inline rather than in the stylesheet, where the rule for hr reaches every heading's too.
    constexpr const char* BAND = "line-height:4px; -qt-line-height-type:fixed";
    const std::string rule = std::string("<hr style=\"") + BAND + "\" />";
    const std::string after_box = std::string("<hr style=\"margin-top:8px; ") + BAND + "\" />";
    for (cmark_node* break_node : rules) {
        const std::string& html = follows_box(break_node) ? after_box : rule;
        edits.replace_with_custom(break_node, CMARK_NODE_CUSTOM_BLOCK, html.c_str(), "");
    }
}

}  // namespace folvane::renderer
