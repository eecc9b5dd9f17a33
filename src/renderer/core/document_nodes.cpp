/*
 * Sorts the nodes of a parsed tree into lists by kind, in one walk. index_nodes drives the walk
 * and passes its events to a NodeIndexer, which files a node on entering it and keeps two depths
 * and a flag about what surrounds it, put back on leaving. So enter and leave must come paired and
 * in tree order. The result holds bare pointers into the tree and is good only while those nodes
 * live.
 */
#include "document_nodes.h"

#include <cmark-gfm-core-extensions.h>

#include <cstdlib>
#include <string_view>

#include "cmark_handles.h"
#include "details.h"
#include "emoji.h"
#include "list_items.h"

namespace folvane::renderer {
namespace {

bool is_renumbered(cmark_node* list) {
    return cmark_node_get_list_type(list) == CMARK_ORDERED_LIST &&
           cmark_node_get_list_start(list) != 1;
}

bool text_holds_shortcode_shape(cmark_node* text) {
    const char* literal = cmark_node_get_literal(text);
    return literal != nullptr && holds_shortcode_shape(std::string_view(literal));
}

// The paragraph's parent is the item and the item's parent is the list, which is where tightness
// is stored. A paragraph with no previous sibling opens its item and doesn't count.
bool is_tight_paragraph_after_block(cmark_node* paragraph) {
    cmark_node* const item = cmark_node_parent(paragraph);
    if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    if (cmark_node_previous(paragraph) == nullptr) return false;
    return cmark_node_get_list_tight(cmark_node_parent(item)) != 0;
}

}  // namespace

NodeIndexer::NodeIndexer(const SourceLines* lines)
    : tasklist_(cmark_find_syntax_extension("tasklist")),
      strikethrough_(cmark_find_syntax_extension("strikethrough")),
      lines_(lines) {}

void NodeIndexer::index(cmark_node* node, cmark_node_type type) {
    switch (type) {
        case CMARK_NODE_TEXT:
            if (may_hold_colons_ && text_holds_shortcode_shape(node))
                nodes_.texts_with_colons.push_back(node);
            break;
        case CMARK_NODE_PARAGRAPH:
            if (is_tight_paragraph_after_block(node)) {
                nodes_.tight_paragraphs_after_blocks.push_back(node);
            }
            // Paragraphs need the flag below as much as headings do, and need it set before their
            // texts are entered.
            [[fallthrough]];
        case CMARK_NODE_HEADING:
            may_hold_colons_ =
                lines_ == nullptr || lines_->may_hold_shortcode(cmark_node_get_start_line(node),
                                                                cmark_node_get_end_line(node));
            if (type == CMARK_NODE_HEADING) nodes_.headings.push_back(node);
            break;
        case CMARK_NODE_LIST:
            // The depth goes up for a renumbered list only. With a list from 5 inside one from 3,
            // the outer sees 0 and is stored, the inner sees 1 and is not.
            if (is_renumbered(node) && renumbered_depth_++ == 0) {
                nodes_.renumbered_lists.push_back(node);
            }
            if (cmark_node_get_type(cmark_node_parent(node)) != CMARK_NODE_ITEM &&
                list_ending_last_item(node) != nullptr) {
                nodes_.lists_ending_in_lists.push_back(node);
            }
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            // The depth is stored before it is raised: an outermost quote gets 0, a quote directly
            // inside it 1.
            nodes_.block_quotes.push_back({node, quote_depth_++});
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            nodes_.thematic_breaks.push_back(node);
            break;
        case CMARK_NODE_IMAGE:
            nodes_.images.push_back(node);
            break;
        case CMARK_NODE_HTML_BLOCK:
            if (opens_details(cmark_node_get_literal(node))) {
                nodes_.details_openings.push_back(node);
            }
            nodes_.raw_html.push_back(node);
            break;
        case CMARK_NODE_HTML_INLINE:
            nodes_.raw_html.push_back(node);
            break;
        case CMARK_NODE_CODE_BLOCK:
            nodes_.code_blocks.push_back(node);
            break;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            nodes_.footnote_definitions.push_back(node);
            break;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            // A number's first reference creates its entry at 0, so two references reading "2"
            // leave a count of 2 under key 2.
            if (const char* number = cmark_node_get_literal(node)) {
                ++nodes_.footnote_reference_counts[std::atoi(number)];
            }
            break;
        case CMARK_NODE_ITEM:
            // The null test matters: with the extension unregistered, plain items, whose extension
            // is null as well, would compare equal to it.
            if (tasklist_ != nullptr && cmark_node_get_syntax_extension(node) == tasklist_) {
                cmark_node* list = cmark_node_parent(node);
                if (list != last_task_list_) nodes_.task_lists.push_back(list);
                last_task_list_ = list;
            }
            break;
        default:
            // Strikethrough's node type is assigned when its extension is registered, so it can't
            // be a case label and is known by its extension here.
            if (strikethrough_ != nullptr &&
                cmark_node_get_syntax_extension(node) == strikethrough_) {
                nodes_.strikethroughs.push_back(node);
            }
    }
}

// Must use the same test as on entry, or the depth drifts and later outermost lists are missed.
void NodeIndexer::leave_list(cmark_node* list) {
    if (is_renumbered(list)) --renumbered_depth_;
}

DocumentNodes index_nodes(cmark_node* document, const SourceLines* lines) {
    NodeIndexer indexer(lines);
    const IterPtr iter(cmark_iter_new(document));
    // Leaf nodes such as text give an enter event only; paragraphs, headings, lists and quotes
    // give both, which keeps the indexer's state balanced.
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_ENTER) {
            indexer.enter(node, type);
        } else {
            indexer.leave(node, type);
        }
    }
    return indexer.take();
}

}  // namespace folvane::renderer
