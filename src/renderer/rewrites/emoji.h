#pragma once

// GitHub's emoji shortcodes: ":tada:" becomes its emoji, from GitHub's own list
// of names (gemoji). Unknown names stay as written; code is never touched, as
// its text is not in text nodes.

#include <cmark-gfm.h>

#include <span>
#include <string_view>

namespace folvane::renderer {

// The emoji for a shortcode name (without its colons), or empty.
std::string_view emoji_named(std::string_view name);

// `texts` are text nodes that hold a colon.
void show_emoji(std::span<cmark_node* const> texts);

}  // namespace folvane::renderer
