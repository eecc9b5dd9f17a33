#pragma once

// A "<" in raw HTML that starts no tag, as in "<p>1 < 2</p>": a browser shows it as text,
// but Qt's import takes every "<" for a tag and drops the text up to the next ">".

#include <cmark-gfm.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace folvane::renderer {

// `html` with each "<" that starts no tag written as "&lt;"; nullopt when there is none.
std::optional<std::string> escape_stray_angles(std::string_view html);

// Rewrites the raw HTML blocks among `raw_html` in place.
void escape_stray_angles(std::span<cmark_node* const> raw_html);

}  // namespace folvane::renderer
