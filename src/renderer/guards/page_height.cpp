#include "page_height.h"

#include <algorithm>
#include <cstddef>

#include "render_guards.h"

namespace folvane::renderer::guards {

namespace {

// The page's text as a window some 700 px wide shows it, rounded towards a taller page: a
// 600 px column, each level of lists and quotes 32 px narrower, 7 px a byte, 24 px a line
// and 16 px between blocks.
constexpr double COLUMN_PX = 600.0;
constexpr double INDENT_PX = 32.0;
constexpr double NARROWEST_COLUMN_PX = 100.0;
constexpr double BYTE_PX = 7.0;
constexpr double LINE_PX = 24.0;
constexpr double GAP_PX = 16.0;

bool nests(cmark_node_type type) {
    return type == CMARK_NODE_LIST || type == CMARK_NODE_BLOCK_QUOTE;
}

bool holds_blocks(cmark_node_type type) {
    return nests(type) || type == CMARK_NODE_ITEM;
}

double block_height(size_t bytes, int depth) {
    const double column = std::max(COLUMN_PX - INDENT_PX * depth, NARROWEST_COLUMN_PX);
    const double lines = std::max(1.0, static_cast<double>(bytes) * BYTE_PX / column);
    return lines * LINE_PX + GAP_PX;
}

}  // namespace

cmark_node* block_past_page_height(cmark_node* document, const SourceLines& lines, double allowed) {
    if (lines.count() == 0) return nullptr;
    // No page of this little text can be that tall: a block of one byte a line at most.
    const size_t text = lines.begin_of(lines.count());
    if (static_cast<double>(text) * (LINE_PX + GAP_PX) <= allowed) return nullptr;
    double height = 0.0;
    int depth = 0;  // lists and quotes around `node`
    cmark_node* node = cmark_node_first_child(document);
    while (node != nullptr) {
        const cmark_node_type type = cmark_node_get_type(node);
        // Footnotes are moved to the end, away from their lines; code has bounds of its own.
        if (type != CMARK_NODE_FOOTNOTE_DEFINITION && type != CMARK_NODE_CODE_BLOCK &&
            !holds_blocks(type)) {
            const int first = cmark_node_get_start_line(node);
            const int last = cmark_node_get_end_line(node);
            const size_t bytes = lines.bytes(first, std::max(first, last));
            if (first >= 1 && bytes <= text) height += block_height(bytes, depth);
            if (height > allowed) return node;
        }
        if (holds_blocks(type)) {
            if (cmark_node* child = cmark_node_first_child(node)) {
                depth += nests(type) ? 1 : 0;
                node = child;
                continue;
            }
        }
        // Leave the node, and every container it ends.
        while (node != nullptr && cmark_node_next(node) == nullptr) {
            node = cmark_node_parent(node);
            if (node == document) return nullptr;
            depth -= nests(cmark_node_get_type(node)) ? 1 : 0;
        }
        if (node != nullptr) node = cmark_node_next(node);
    }
    return nullptr;
}

}  // namespace folvane::renderer::guards
