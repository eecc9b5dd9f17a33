/*
 * Estimates what a fragment of raw HTML adds to a page: how many tags it opens, how deep elements
 * and tables nest, and how long its longest overlong word is. One forward scan looks for tags
 * without building a tree or matching closing names to opening ones. The depths start from the
 * caller's values, so nesting left open before the fragment counts too.
 */
#include "raw_html_bounds.h"

#include <algorithm>
#include <iterator>

#include "guard_text.h"
#include "render_guards.h"

namespace folvane::renderer::guards {

bool is_non_nesting_element(std::string_view name) {
    static constexpr std::string_view NAMES[] = {
        "area", "base",   "br",    "caption", "col",   "colgroup", "dd",     "dt", "embed", "hr",
        "img",  "input",  "li",    "link",    "meta",  "optgroup", "option", "p",  "param", "rp",
        "rt",   "source", "tbody", "td",      "tfoot", "th",       "thead",  "tr", "track", "wbr"};
    // The longest listed names, such as `colgroup`, have 8 letters; a longer name can't match and
    // would overrun `lower`. Adding a longer one means raising both sizes.
    if (name.size() > 8) return false;
    char lower[8];
    for (size_t i = 0; i < name.size(); ++i) lower[i] = ascii_lower(name[i]);
    return std::find(std::begin(NAMES), std::end(NAMES), std::string_view(lower, name.size())) !=
           std::end(NAMES);
}

RawHtmlEffect raw_html_effect(std::string_view html, int depth, int table_depth) {
    RawHtmlEffect effect{0, depth, depth, table_depth, table_depth, 0};
    size_t text_start = 0;
    auto measure_text = [&](size_t text_end) {
        // A run no longer than the limit can't hold a word over it, so `longest_word` stays 0 for
        // short text.
        if (text_end - text_start > MAX_WORD_LENGTH) {
            effect.longest_word = std::max(
                effect.longest_word, longest_word(html.substr(text_start, text_end - text_start)));
        }
    };
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const size_t name_begin = at + (closing ? 2 : 1);
        // A `<` without a name after it, as in `a < b`, stays part of the text run.
        if (name_begin >= html.size() || !is_ascii_letter(html[name_begin])) continue;
        size_t name_end = name_begin;
        while (name_end < html.size() &&
               (is_ascii_letter(html[name_end]) || is_ascii_digit(html[name_end]))) {
            ++name_end;
        }
        measure_text(at);
        const size_t tag_end = html.find('>', name_end);
        // An unclosed tag swallows the rest, leaving the last measurement an empty run.
        text_start = tag_end == std::string_view::npos ? html.size() : tag_end + 1;
        const std::string_view name = html.substr(name_begin, name_end - name_begin);
        const bool nests = !is_non_nesting_element(name);
        const bool table = name.size() == 5 && starts_with_ignoring_case(name, "table");
        if (closing) {
            // Stray closing tags stop at 0, so they can't offset elements opened later.
            if (nests) effect.depth_after = std::max(effect.depth_after - 1, 0);
            if (table) effect.table_depth_after = std::max(effect.table_depth_after - 1, 0);
            continue;
        }
        ++effect.tags;
        const bool self_closing = tag_end != std::string_view::npos && html[tag_end - 1] == '/';
        // From depth 2, `<div><b></b>` reaches 4 and ends at 3.
        if (nests && !self_closing) effect.deepest = std::max(effect.deepest, ++effect.depth_after);
        if (table && !self_closing) {
            effect.deepest_table = std::max(effect.deepest_table, ++effect.table_depth_after);
        }
    }
    measure_text(html.size());
    return effect;
}

}  // namespace folvane::renderer::guards
