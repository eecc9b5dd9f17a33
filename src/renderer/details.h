#pragma once

// Raw HTML <details> blocks: closed ones keep only their summary line.

#include <cmark-gfm.h>

#include <span>
#include <vector>

#include "tree_edits.h"

namespace folvane::renderer {

// `openings` are the HTML blocks that open a details block, in document order.
// Returns whether content was taken out of the page.
bool show_details(cmark_node* document, std::span<cmark_node* const> openings,
                  std::span<const int> toggled, TreeEdits& edits);

// `nodes` without those a closed details block took out of the page.
std::vector<cmark_node*> still_in_page(cmark_node* document, std::span<cmark_node* const> nodes);

// Whether an HTML block's text starts with a <details> tag.
bool opens_details(const char* html);

}  // namespace folvane::renderer
