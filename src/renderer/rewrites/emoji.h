#pragma once

// GitHub's emoji shortcodes: ":tada:" becomes its emoji, from GitHub's own list
// of names (gemoji). Unknown names stay as written; code is never touched, as
// its text is not in text nodes.

#include <cmark-gfm.h>

#include <span>
#include <string_view>

namespace folvane::renderer {

// The characters of a shortcode name, between its colons.
constexpr bool is_shortcode_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
}

// Whether `text` holds a colon, a run of name characters and a colon: the shape
// of a shortcode, known or not.
bool holds_shortcode_shape(std::string_view text);

// The emoji for a shortcode name (without its colons), or empty.
std::string_view emoji_named(std::string_view name);

// `texts` are text nodes that hold a shortcode's shape; others have none to show.
void show_emoji(std::span<cmark_node* const> texts);

}  // namespace folvane::renderer
