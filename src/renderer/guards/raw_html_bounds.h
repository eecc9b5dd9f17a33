#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace folvane::renderer::guards {

// Whether `name` (any letter case) names an element of HTML, current or obsolete,
// or Qt's own <qt>. Any other tag is the author's text (`Promise<void>`, `<T>`).
bool is_html_element(std::string_view name);

// Elements that never nest in Qt's import: void ones, and ones whose end tag
// is optional (authors leave out </li> and </td>; the next one closes them).
bool is_non_nesting_element(std::string_view name);

// What one piece of raw HTML adds: its tags, and the nesting depth it reaches
// and leaves, starting from `depth`. Tags that name no HTML element are counted
// apart and count for nothing else: they are going to show as text.
struct RawHtmlEffect {
    size_t tags = 0;
    size_t unknown_tags = 0;
    size_t anchors = 0;  // tags with an id or a name: Qt's import is quadratic in them
    int deepest = 0;
    int depth_after = 0;
    int deepest_table = 0;  // tables alone
    int table_depth_after = 0;
    size_t longest_word = 0;  // in the text between the tags
};

RawHtmlEffect raw_html_effect(std::string_view html, int depth, int table_depth);

// What the tags of `html` cost Qt's import, in plain nodes (see render_guards.h).
size_t raw_html_weight(std::string_view html);

// `html` with every tag that names no HTML element made text.
std::string escape_unknown_tags(std::string_view html);

}  // namespace folvane::renderer::guards
