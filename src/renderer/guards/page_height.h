#pragma once

// How tall the page's text may grow. Qt's layout works in fixed point and lays nothing out
// below 8,388,607 px: a taller page never finishes its layout, and a resize of the window
// then spins in the layout for minutes. Text deep in lists and quotes wraps in a column
// narrowed by every level, so a long paragraph there grows the page fastest.

#include <cmark-gfm.h>

#include "render_guards.h"
#include "source_traits.h"

namespace folvane::renderer::guards {

// The block (a paragraph, heading, table or raw HTML block, in its lists and quotes) with
// which the page's text passes `allowed` px, as estimated from the block's source `lines`
// and how deep it is nested; null when the page stays within it, or when the lines aren't
// known.
cmark_node* block_past_page_height(cmark_node* document, const SourceLines& lines,
                                   double allowed = MAX_PAGE_TEXT_HEIGHT);

}  // namespace folvane::renderer::guards
