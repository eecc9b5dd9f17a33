#pragma once

// Raw HTML <details> blocks: closed ones keep only their summary line.

#include <cmark-gfm.h>

#include <span>
#include <string>
#include <vector>

#include "renderer.h"
#include "tree_edits.h"

namespace folvane::renderer {

// What a block shown closed took out of the page. The content nodes stay alive in the edits
// until the page is rendered, so they are rendered apart once every rewrite has run on them.
struct ClosedBlock {
    int number = 0;
    std::string leading_html;          // after the summary, in the opening block
    std::vector<cmark_node*> content;  // the blocks between the opening and the closing one
    std::string trailing_html;         // before the closing tag, in the closing block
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
