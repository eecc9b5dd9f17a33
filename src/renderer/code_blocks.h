#pragma once

// Code blocks in a box of their own, fenced code coloured for its language.

#include <cmark-gfm.h>

#include <span>

#include "tree_edits.h"

namespace folvane::renderer {

void box_code_blocks(std::span<cmark_node* const> code_blocks, TreeEdits& edits);

}  // namespace folvane::renderer
