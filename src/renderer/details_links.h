#pragma once

// <details> blocks show closed, as GitHub shows them, under a summary line that
// is a link the window follows to open or close the block again.

#include <span>
#include <string_view>

#include "renderer.h"

namespace folvane::renderer {

// A summary line links to "folvane-details:N", N counting the page's details
// blocks from 0 in document order.
inline constexpr std::string_view DETAILS_LINK_SCHEME = "folvane-details";

// The page as render_markdown makes it, with the details blocks numbered in
// `toggled` shown the other way from how the document has them (closed, or
// open for <details open>). What a closed block holds is not in the page, so
// the Contents don't list it; it comes apart, in closed_details, for Find.
RenderResult render_with_details_toggled(std::string_view md_text, std::string_view base_dir,
                                         std::span<const int> toggled);

}  // namespace folvane::renderer
