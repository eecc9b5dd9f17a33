#pragma once

// Struck-through text as <s>, which Qt strikes through without any stylesheet.

#include <cmark-gfm.h>

#include <span>

#include "tree_edits.h"

namespace folvane::renderer {

void strike_through(std::span<cmark_node* const> strikethroughs, TreeEdits& edits);

}  // namespace folvane::renderer
