#pragma once

#include <cstddef>
#include <string_view>

namespace folvane::renderer::guards {

// Elements that never nest in Qt's import: void ones, and ones whose end tag
// is optional (authors leave out </li> and </td>; the next one closes them).
bool is_non_nesting_element(std::string_view name);

// What one piece of raw HTML adds: its tags, and the nesting depth it reaches
// and leaves, starting from `depth`.
struct RawHtmlEffect {
    size_t tags = 0;
    int deepest = 0;
    int depth_after = 0;
    int deepest_table = 0;  // tables alone
    int table_depth_after = 0;
    size_t longest_word = 0;  // in the text between the tags
};

RawHtmlEffect raw_html_effect(std::string_view html, int depth, int table_depth);

}  // namespace folvane::renderer::guards
