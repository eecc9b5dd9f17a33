#pragma once

#include <cmark-gfm.h>

#include <cstddef>
#include <string_view>

namespace folvane::renderer::guards {

// From the block that passes the node allowance on, the document shows as its
// source, and so does the text cmark-gfm wasn't given. Footnote definitions
// stay: cmark-gfm has moved them to the end, away from their source text.
bool show_tail_as_source(cmark_node* document, std::string_view source, size_t parsed_size);

}  // namespace folvane::renderer::guards
