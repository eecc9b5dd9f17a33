#pragma once

// The gaps around rules and after boxes. Qt draws a rule across the middle of an empty line as
// tall as a line of text; GitHub's band is 4 px. And between a box (a code box, a quote or a table:
// each a table to Qt) and a heading or rule after it, Qt adds the box's bottom margin to the
// block's top margin where CSS margins collapse to the larger one, which left 16 px too much.

#include <cmark-gfm.h>

#include <span>

#include "tree_edits.h"

namespace folvane::renderer {

// The inline style of a block after a box: the 24 px GitHub leaves, less the box's 16 px.
constexpr const char* TOP_MARGIN_AFTER_BOX = " style=\"margin-top:8px\"";

// Whether `block` follows a block shown as a box, on the tree as parsed (before the rewrites).
bool follows_box(cmark_node* block);

// Thematic breaks as GitHub's band; those that follow a box keep only the box's gap above them.
void write_rules(std::span<cmark_node* const> rules, TreeEdits& edits);

}  // namespace folvane::renderer
