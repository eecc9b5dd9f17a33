#pragma once

// Images the viewer can't show read as short labels instead of Qt's broken-image icon: remote
// ones (the program fetches nothing), local sources that are not a regular file (missing, a
// folder, a pipe, a device) or that the viewer won't read (empty, larger than an image may be,
// or past what the page may spend on images; image_allowance.h), data: URLs past their bound,
// and SVG (no SVG renderer is linked). Markdown images and <img> tags in raw HTML alike; a badge
// inside a link stays inside it, so the label is the link.

#include <cmark-gfm.h>

#include <span>
#include <string_view>

#include "tree_edits.h"

namespace folvane::renderer {

// `base_dir` is the document's folder, against which relative sources are looked up; with none,
// a relative source is left to the viewer.
void label_unshowable_images(std::span<cmark_node* const> images,
                             std::span<cmark_node* const> raw_html, std::string_view base_dir,
                             TreeEdits& edits);

}  // namespace folvane::renderer
