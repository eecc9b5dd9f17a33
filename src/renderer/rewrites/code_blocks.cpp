#include "code_blocks.h"

#include <string>
#include <string_view>

#include "highlight.h"
#include "html_escape.h"
#include "list_items.h"

namespace folvane::renderer {
namespace {

constexpr std::string_view BOX_OPEN = "<table class=\"code\"";

// Whether `node` is shown in a box of its own (a table to Qt): a code box made before it, a
// block quote or a table. Qt adds the bottom margin of one box to the top margin of the next,
// where CSS margins collapse.
bool is_box(cmark_node* node) {
    if (node == nullptr) return false;
    switch (cmark_node_get_type(node)) {
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_BLOCK_QUOTE:
            return true;
        case CMARK_NODE_CUSTOM_BLOCK: {
            const char* on_enter = cmark_node_get_on_enter(node);
            return on_enter != nullptr && std::string_view(on_enter).starts_with("<table");
        }
        default:
            return std::string_view(cmark_node_get_type_string(node)) == "table";
    }
}

// Whether `node` is the text of an item of a tight list, which shows without a paragraph's
// margin below it.
bool is_tight_text(cmark_node* node) {
    if (node == nullptr || cmark_node_get_type(node) != CMARK_NODE_PARAGRAPH) return false;
    cmark_node* const item = cmark_node_parent(node);
    cmark_node* const list = item != nullptr ? cmark_node_parent(item) : nullptr;
    return list != nullptr && cmark_node_get_type(list) == CMARK_NODE_LIST &&
           cmark_node_get_list_tight(list) != 0;
}

void box_code_block(cmark_node* code_block, TreeEdits& edits) {
    const char* literal = cmark_node_get_literal(code_block);
    std::string_view code = literal != nullptr ? literal : "";
    // cmark keeps the block's last line feed; Qt would show it as an empty line.
    if (code.ends_with('\n')) code.remove_suffix(1);

    std::string_view language;
    if (const char* info = cmark_node_get_fence_info(code_block)) {
        language = info;
        language = language.substr(0, language.find_first_of(" \t"));
    }

    std::string html;
    html.reserve(code.size() + code.size() / 2 + 64);
    // Qt ignores padding on <pre>; a one-cell table gives the block room. No <code> inside the
    // <pre>: it would look the same, and Qt's import matches the stylesheet against every
    // ancestor of each highlighted span again, so each level of nesting costs per span.
    html += BOX_OPEN;
    // An item's marker is drawn level with the box's top, so the box starts where the item does;
    // after another box the gap is that box's margin alone, and after a tight item's text or a
    // tight list inside the item GitHub leaves none.
    cmark_node* const previous = cmark_node_previous(code_block);
    if (item_started_by(code_block) != nullptr || is_box(previous) || is_tight_text(previous) ||
        is_tight_list_in_item(previous)) {
        html += " style=\"margin-top:0px\"";
    }
    // The cell's padding comes from the stylesheet alone: a cellpadding attribute is one more
    // attribute to import for a value the stylesheet replaces.
    html += " width=\"100%\" cellspacing=\"0\"><tr><td class=\"code\"><pre";
    if (!language.empty()) {
        html += " class=\"language-";
        append_escaped_html(html, language, {.quotes = true});
        html += '"';
    }
    html += '>';
    highlight::append_code_html(html, code, language);
    html += "</pre></td></tr></table>";
    edits.replace_with_custom(code_block, CMARK_NODE_CUSTOM_BLOCK, html.c_str(), "");
}

}  // namespace

bool starts_with_code_box(cmark_node* item) {
    cmark_node* const first = cmark_node_first_child(item);
    if (first == nullptr || cmark_node_get_type(first) != CMARK_NODE_CUSTOM_BLOCK) return false;
    const char* on_enter = cmark_node_get_on_enter(first);
    return on_enter != nullptr && std::string_view(on_enter).starts_with(BOX_OPEN);
}

void box_code_blocks(std::span<cmark_node* const> code_blocks, TreeEdits& edits) {
    for (cmark_node* code_block : code_blocks) box_code_block(code_block, edits);
}

}  // namespace folvane::renderer
