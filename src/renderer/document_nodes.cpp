/*
 * Walks the parsed tree once and gathers the nodes that need later work, in document order.
 * Entering a node files it by its type or by the syntax extension that made it; leaving one only
 * winds the depth counters back. The walk changes nothing in the tree, and the result points into
 * it, so it is of use only while those nodes live.
 */
#include "document_nodes.h"

#include <cmark-gfm-core-extensions.h>

#include <cstdlib>
#include <cstring>

#include "cmark_handles.h"
#include "details.h"

namespace folvane::renderer {
namespace {

// index_nodes asks this on entering and on leaving a list, so the answer must not change in
// between, or renumbered_depth would drift.
bool is_renumbered(cmark_node* list) {
    return cmark_node_get_list_type(list) == CMARK_ORDERED_LIST &&
           cmark_node_get_list_start(list) != 1;
}

// A cheap filter that ignores what stands between the colons: ":tada:" and "10:30:00" pass, "note:
// x" doesn't.
bool has_two_colons(cmark_node* text) {
    const char* literal = cmark_node_get_literal(text);
    if (literal == nullptr) return false;
    const char* colon = std::strchr(literal, ':');
    return colon != nullptr && std::strchr(colon + 1, ':') != nullptr;
}

// Tightness is stored on the list, so the check climbs from paragraph to item to list. A paragraph
// that comes first in its item doesn't count.
bool is_tight_paragraph_after_block(cmark_node* paragraph) {
    cmark_node* const item = cmark_node_parent(paragraph);
    if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    if (cmark_node_previous(paragraph) == nullptr) return false;
    return cmark_node_get_list_tight(cmark_node_parent(item)) != 0;
}

}  // namespace

DocumentNodes index_nodes(cmark_node* document) {
    DocumentNodes nodes;
    cmark_syntax_extension* const tasklist = cmark_find_syntax_extension("tasklist");
    cmark_syntax_extension* const strikethrough = cmark_find_syntax_extension("strikethrough");
    const IterPtr iter(cmark_iter_new(document));
    cmark_node* last_task_list = nullptr;
    int quote_depth = 0;
    int renumbered_depth = 0;
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (event != CMARK_EVENT_ENTER) {
            const cmark_node_type type = cmark_node_get_type(node);
            if (type == CMARK_NODE_BLOCK_QUOTE) --quote_depth;
            if (type == CMARK_NODE_LIST && is_renumbered(node)) --renumbered_depth;
            continue;
        }
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_TEXT:
                if (has_two_colons(node)) nodes.texts_with_colons.push_back(node);
                break;
            case CMARK_NODE_PARAGRAPH:
                if (is_tight_paragraph_after_block(node)) {
                    nodes.tight_paragraphs_after_blocks.push_back(node);
                }
                break;
            case CMARK_NODE_LIST:
                // Records only the outermost: when a list from 3 holds one from 5, the outer finds
                // depth 0 and is kept, the inner finds 1 and is not.
                if (is_renumbered(node) && renumbered_depth++ == 0) {
                    nodes.renumbered_lists.push_back(node);
                }
                break;
            case CMARK_NODE_BLOCK_QUOTE:
                // The outermost quote gets depth 0, one directly inside it 1.
                nodes.block_quotes.push_back({node, quote_depth++});
                break;
            case CMARK_NODE_IMAGE:
                nodes.images.push_back(node);
                break;
            case CMARK_NODE_HTML_BLOCK:
                if (opens_details(cmark_node_get_literal(node))) {
                    nodes.details_openings.push_back(node);
                }
                nodes.raw_html.push_back(node);
                break;
            case CMARK_NODE_HTML_INLINE:
                nodes.raw_html.push_back(node);
                break;
            case CMARK_NODE_HEADING:
                nodes.headings.push_back(node);
                break;
            case CMARK_NODE_CODE_BLOCK:
                nodes.code_blocks.push_back(node);
                break;
            case CMARK_NODE_FOOTNOTE_DEFINITION:
                nodes.footnote_definitions.push_back(node);
                break;
            case CMARK_NODE_FOOTNOTE_REFERENCE:
                // The literal is the footnote's number as text, so three references reading "2"
                // give a count of 3 under 2.
                if (const char* number = cmark_node_get_literal(node)) {
                    ++nodes.footnote_reference_counts[std::atoi(number)];
                }
                break;
            case CMARK_NODE_ITEM:
                // Plain items have a null extension, so without the null check they would all
                // match when the lookup found nothing.
                if (tasklist != nullptr && cmark_node_get_syntax_extension(node) == tasklist) {
                    cmark_node* list = cmark_node_parent(node);
                    if (list != last_task_list) nodes.task_lists.push_back(list);
                    last_task_list = list;
                }
                break;
            default:
                // The strikethrough node type is assigned at run time and can't be a case label,
                // so the extension identifies it.
                if (strikethrough != nullptr &&
                    cmark_node_get_syntax_extension(node) == strikethrough) {
                    nodes.strikethroughs.push_back(node);
                }
        }
    }
    return nodes;
}

}  // namespace folvane::renderer
