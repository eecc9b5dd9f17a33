#pragma once

// Code blocks in a box of their own, fenced code coloured for its language.

#include <cmark-gfm.h>

#include <span>

#include "tree_edits.h"

namespace folvane::renderer {

void box_code_blocks(std::span<cmark_node* const> code_blocks, TreeEdits& edits);

// Whether the first block of a list item is a code box, once the code is boxed.
bool starts_with_code_box(cmark_node* item);

}  // namespace folvane::renderer
