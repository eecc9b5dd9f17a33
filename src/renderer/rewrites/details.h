#pragma once

// Raw HTML <details> blocks: closed ones keep only their summary line.

#include <cmark-gfm.h>

#include <span>
#include <string>
#include <vector>

#include "cmark_handles.h"
#include "renderer.h"
#include "tree_edits.h"

namespace folvane::renderer {

// What a block shown closed took out of the page. The blocks between its opening and its
// closing block move into a document of their own, where every rewrite reaches them as it
// would on the page, to be rendered apart once all have run.
struct ClosedBlock {
    int number = 0;
    std::string leading_html;  // after the summary, in the opening block
    NodePtr content;
    std::string trailing_html;  // before the closing tag, in the closing block
};

// `openings` are the HTML blocks that open a details block, in document order.
// Returns the blocks on the page shown closed, in document order.
std::vector<ClosedBlock> show_details(cmark_node* document, std::span<cmark_node* const> openings,
                                      std::span<const int> toggled, TreeEdits& edits);

// What each closed block holds, as the page would show it once open.
std::vector<ClosedDetails> render_closed(std::span<const ClosedBlock> blocks, int options,
                                         cmark_llist* extensions);

// `nodes` without those a closed details block took out of the page.
std::vector<cmark_node*> still_in_page(cmark_node* document, std::span<cmark_node* const> nodes);

// Whether an HTML block's text starts with a <details> tag.
bool opens_details(const char* html);

}  // namespace folvane::renderer
