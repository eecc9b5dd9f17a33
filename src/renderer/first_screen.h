#pragma once

// Where a long document can be cut so that its beginning renders as a page of its own that
// looks like the top of the whole page: the window shows that much while the rest renders.

#include <cstddef>
#include <optional>
#include <string_view>

namespace folvane::renderer {

// About what the prefix should hold: several screens of text, yet cheap to render and import.
constexpr size_t FIRST_SCREEN_BYTES = 12 * 1024;
// How far the search for a cut goes; a document whose first blocks run past this gets no cut.
constexpr size_t FIRST_SCREEN_SEARCH_BYTES = 128 * 1024;

// The length of the prefix of `markdown` that ends at a top-level block boundary: after a
// blank line that lies outside any fenced code, list, block quote, HTML block and leading
// front matter, before a line that starts at column 0 and doesn't continue a list. The first
// such boundary at or past `target` bytes is taken, else the last one before `search_limit`
// bytes; nothing when there is none, or when the boundary would take the whole text.
std::optional<size_t> first_screen_length(std::string_view markdown,
                                          size_t target = FIRST_SCREEN_BYTES,
                                          size_t search_limit = FIRST_SCREEN_SEARCH_BYTES);

}  // namespace folvane::renderer
