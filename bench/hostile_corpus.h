// Deterministic Markdown shapes that drive cmark-gfm or Qt's HTML import into
// super-linear time or memory, plus a few ordinary shapes of the same size to
// compare against. Shared by the hostile-document benchmark and the guard tests.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace folvane::hostile_corpus {

// Reserves the exact final size first, so the appends don't reallocate; a count of 0 gives an
// empty string.
inline std::string repeat(std::string_view unit, size_t count) {
    std::string text;
    text.reserve(unit.size() * count);
    for (size_t i = 0; i < count; ++i) text += unit;
    return text;
}

// A header row and a delimiter row of `count` columns each.
inline std::string table_wide_header(size_t count) {
    // 4 * count + 4 bytes: a count of 2 gives "|a|a|" over "|-|-|", 12 bytes with the newlines.
    return repeat("|a", count) + "|\n" + repeat("|-", count) + "|\n";
}

// A paragraph line full of pipes that never becomes a table.
inline std::string pipes_in_paragraph(size_t count) {
    return repeat("a|", count) + "\n";
}

// `count` columns and `count` one-character rows: cmark-gfm pads every row to
// the header's width, so the cells grow with the square of the input.
inline std::string table_square(size_t count) {
    // A row without a pipe still continues the table. At 2,500 the input is 15,004 bytes but asks
    // for 6.25 million body cells.
    return table_wide_header(count) + repeat("x\n", count);
}

// An ordinary table: three columns, `count` body rows.
inline std::string table_long(size_t count) {
    std::string text = "| name | value | note |\n|---|---:|:---:|\n";
    for (size_t i = 0; i < count; ++i) {
        text += "| row " + std::to_string(i) + " | " + std::to_string(i * 7) + " | ok |\n";
    }
    return text;
}

// Each definition is referred to exactly once. The blank line ends the paragraph of references
// before the definitions start.
inline std::string footnotes(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "[^" + std::to_string(i) + "] ";
    text += "\n\n";
    for (size_t i = 0; i < count; ++i) text += "[^" + std::to_string(i) + "]: x\n";
    return text;
}

// The definitions of footnotes() with no reference to them, so the cost is that of definitions
// alone.
inline std::string footnote_definitions_unused(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "[^" + std::to_string(i) + "]: x\n";
    return text;
}

// The brackets end up inside the innermost quote, so deep blocks and unmatched link openers meet
// in one text.
inline std::string quotes_then_brackets(size_t count) {
    return repeat(">", count) + repeat("[", count) + "\n";
}

inline std::string bullets_then_brackets(size_t count) {
    return repeat("- ", count) + repeat("[", count) + "\n";
}

// One line opens every level at once, so the depth equals the count at two bytes a level.
inline std::string nested_quotes(size_t count) {
    return repeat("> ", count) + "x\n";
}

// Each marker opens a list inside the item before it, two nodes a level. The closing x matters:
// from three markers on, dashes alone would be a thematic break.
inline std::string nested_bullets(size_t count) {
    return repeat("- ", count) + "x\n";
}

inline std::string nested_ordered(size_t count) {
    return repeat("1. ", count) + "x\n";
}

// One item per line, each indented one level deeper: the size grows with the
// square of the depth.
inline std::string nested_bullets_indented(size_t count) {
    // Line i is indented by 2 * i spaces, where the text of the item above begins, which makes it
    // that item's child. The total is count * count + 3 * count bytes: 492,100 at 700.
    std::string text;
    for (size_t i = 0; i < count; ++i) text += std::string(2 * i, ' ') + "- x\n";
    return text;
}

inline std::string long_bullet_list(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "- item " + std::to_string(i) + "\n";
    return text;
}

inline std::string long_ordered_list(size_t count) {
    std::string text;
    for (size_t i = 1; i <= count; ++i) text += std::to_string(i) + ". item\n";
    return text;
}

// Alternates open and ticked items, so both checkbox states occur.
inline std::string long_task_list(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += i % 2 ? "- [x] done\n" : "- [ ] todo\n";
    return text;
}

// A single run of delimiters that nothing closes, where underscore_openers has a separate run for
// each unit.
inline std::string emphasis_openers(size_t count) {
    return repeat("*", count) + "a\n";
}

// An underscore after a space and before a letter can open emphasis but not close it, so the
// openers pile up.
inline std::string underscore_openers(size_t count) {
    return repeat("_a ", count) + "\n";
}

// The closers mirror the openers, so everything matches and nests two levels per count: 1 gives
// "*a **a b a** a*".
inline std::string nested_strong_emphasis(size_t count) {
    return repeat("*a **a ", count) + "b" + repeat(" a** a*", count) + "\n";
}

// One closing bracket for all the openers, and its parenthesis never closes, so no link comes of
// it.
inline std::string link_openers_then_close(size_t count) {
    return repeat("[", count) + "](\n";
}

// The opposite case: closing brackets with no opener to match.
inline std::string link_closers(size_t count) {
    return repeat("a]", count) + "\n";
}

// Each closing bracket is followed by a parenthesis, so the parser has to try for a link
// destination every time.
inline std::string bracket_paren_pattern(size_t count) {
    return repeat("[ (](", count) + "\n";
}

// Each unit is an image opener that stays open, followed by a complete empty link; a count of 3
// leaves three openers pending.
inline std::string image_bracket_pattern(size_t count) {
    return repeat("![[]()", count) + "\n";
}

// Each destination starts with an angle bracket, and the text holds no closing one.
inline std::string unclosed_links(size_t count) {
    return repeat("[a](<b", count) + "\n";
}

// Balanced, but with no destination or definition, so each pair is looked at as a possible link
// and stays text.
inline std::string nested_brackets(size_t count) {
    return repeat("[", count) + "a" + repeat("]", count) + "\n";
}

// Backtick runs of every length from 1 to `count`: the size grows with the square.
inline std::string backtick_runs(size_t count) {
    // No two runs have the same length, so no code span can close: 2 gives "e`e``e". The size is
    // count * (count + 1) / 2 + count + 2 bytes.
    std::string text = "e";
    for (size_t i = 1; i <= count; ++i) text += std::string(i, '`') + "e";
    return text + "\n";
}

// Double tildes, because the renderer's options don't take a single one as strikethrough.
inline std::string strikethrough_openers(size_t count) {
    return repeat("~~a ", count) + "\n";
}

// Bare addresses without link syntax, which only the autolink extension turns into links.
inline std::string autolinks(size_t count) {
    return repeat("www.example.com/a ", count) + "\n";
}

// The labels all differ though the target is the same, so the reference map really holds count
// entries, and each is looked up once.
inline std::string many_references(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "[r" + std::to_string(i) + "]: /u\n";
    text += '\n';
    for (size_t i = 0; i < count; ++i) text += "[r" + std::to_string(i) + "] ";
    return text + "\n";
}

// With no blank line in between, cmark passes this on as one raw HTML block; the nesting of
// unclosed tags is left to whoever reads the HTML. The next three shapes work the same way.
inline std::string html_div_nesting(size_t count) {
    return repeat("<div>\n", count) + "x\n";
}

inline std::string html_blockquote_nesting(size_t count) {
    return repeat("<blockquote>", count) + "x\n";
}

inline std::string html_list_nesting(size_t count) {
    return repeat("<ul><li>", count) + "x\n";
}

inline std::string html_table_nesting(size_t count) {
    return repeat("<table><tr><td>", count) + "x\n";
}

// The leading text makes this a paragraph, so each tag becomes an inline node of its own instead
// of part of a raw block.
inline std::string inline_html_nesting(size_t count) {
    return "a " + repeat("<b>", count) + "x\n";
}

// Every name is different, and without blank lines all the anchors stay in one raw HTML block.
inline std::string html_anchors(size_t count) {
    std::string text = "<p>\n";
    for (size_t i = 0; i < count; ++i) text += "<a name=\"a" + std::to_string(i) + "\"></a>x\n";
    return text + "</p>\n";
}

// All the cells are in a single row, so the table is count columns wide.
inline std::string html_table_cells(size_t count) {
    return "<table><tr>\n" + repeat("<td>x</td>\n", count) + "</tr></table>\n";
}

// Equal titles, so anchors made from the text clash at every heading after the first.
inline std::string duplicate_headings(size_t count) {
    return repeat("# Usage\n", count);
}

// Headings that already hold the suffixes a naive de-duplication would try first.
inline std::string heading_suffix_collisions(size_t count) {
    // With a count of 3 the names a-1, a-2 and a-3 are taken before the second "a" needs a suffix,
    // so counting up from 1 fails three times. The text holds 2 * count headings.
    std::string text;
    for (size_t i = 1; i <= count; ++i) text += "# a-" + std::to_string(i) + "\n";
    return text + repeat("# a\n", count);
}

// The spaces allow a line break after each word, which long_word lacks.
inline std::string long_line(size_t count) {
    return repeat("word ", count) + "\n";
}

// One word Qt's line breaking can't split: quadratic in its length.
inline std::string long_word(size_t count) {
    return std::string(count, 'a') + "\n";
}

// A heading comes before paragraphs 0, 20, 40 and so on: 45 paragraphs make three sections.
inline std::string prose(size_t count) {
    static constexpr std::string_view PARAGRAPH =
        "The viewer renders *Markdown* into a styled page with `code`, "
        "[links](https://example.org) and **strong** text, then wraps it.\n\n";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i % 20 == 0) text += "## Section " + std::to_string(i / 20) + "\n\n";
        text += PARAGRAPH;
    }
    return text;
}

// The densest ordinary shapes: one tiny block per few bytes.
inline std::string tiny_paragraphs(size_t count) {
    return repeat("a\n\n", count);
}

// Without blank lines these are the items of one tight list, four bytes each.
inline std::string tiny_bullets(size_t count) {
    return repeat("- a\n", count);
}

// A backslash before the newline is a hard break, so this is one paragraph of many lines; the last
// backslash has no line after it and stays text.
inline std::string hard_breaks(size_t count) {
    return repeat("a\\\n", count);
}

inline std::string tiny_headings(size_t count) {
    return repeat("# a\n", count);
}

// The fences pair up in order, so every ten bytes make a separate block.
inline std::string many_code_blocks(size_t count) {
    return repeat("```\nx\n```\n", count);
}

inline std::string code_block(size_t count) {
    return "```cpp\n" + repeat("int value = compute(42); // answer\n", count) + "```\n";
}

// All in one paragraph and all naming the same file.
inline std::string many_images(size_t count) {
    return repeat("![logo](images/logo.png) ", count) + "\n";
}

// A lone img tag on a line starts a raw HTML block that runs to the next blank line, so the whole
// run is one block, while many_images makes Markdown image nodes.
inline std::string html_images(size_t count) {
    return repeat("<img src=\"images/logo.png\" width=\"20\">\n", count);
}

// A README's contributors table: seven people a row, each an avatar, a name and a
// link, as the all-contributors tool writes it.
inline std::string contributors_table(size_t count) {
    std::string text = "## Contributors\n\n<table>\n  <tbody>\n";
    for (size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (i % 7 == 0) text += "    <tr>\n";
        text +=
            "      <td align=\"center\" valign=\"top\" width=\"14.28%\"><a "
            "href=\"https://example.org/u" +
            n + "\"><img src=\"https://example.org/a/" + n +
            "?v=4\" width=\"100px;\" alt=\"Person " + n + "\"/><br /><sub><b>Person " + n +
            "</b></sub></a><br /><a "
            "href=\"https://example.org/c?author=u" +
            n + "\" title=\"Code\">code</a></td>\n";
        // Closes a full row, or a short last one: with 9 people the rows hold 7 and 2, and the
        // second closes at i = 8. A count of 0 opens no row and closes none.
        if (i % 7 == 6 || i + 1 == count) text += "    </tr>\n";
    }
    return text + "  </tbody>\n</table>\n";
}

// One character repeated on a single line: emphasis, strikethrough and code-span
// delimiter runs cmark-gfm and Qt see as one run.
inline std::string star_run(size_t count) {
    return std::string(count, '*') + "\n";
}

inline std::string tilde_run(size_t count) {
    return std::string(count, '~') + "\n";
}

inline std::string backtick_run(size_t count) {
    return std::string(count, '`') + "\n";
}

inline std::string mixed_emphasis_run(size_t count) {
    return repeat("*_", count) + "\n";
}

inline std::string nul_bytes(size_t count) {
    return repeat(std::string_view("a\0", 2), count) + "\n";
}

// Raw HTML 1,000 elements deep, closed again, over and over.
inline std::string html_deep_nesting_repeated(size_t count) {
    return repeat(repeat("<div>", 1'000) + "x" + repeat("</div>", 1'000) + "\n", count);
}

inline std::string unclosed_fence(size_t count) {
    return "```\n" + repeat("let x = 1;\n", count);
}

inline std::string tabs_before_item(size_t count) {
    return repeat(std::string(5'000, '\t') + "- x\n", count);
}

// One grapheme cluster: women joined by zero-width joiners.
inline std::string zwj_emoji_run(size_t count) {
    return repeat("\U0001F469\u200D", count) + "\U0001F469\n";
}

inline std::string entity_run(size_t count) {
    return repeat("&amp;", count) + "\n";
}

inline std::string less_than_run(size_t count) {
    return std::string(count, '<') + "\n";
}

// A 1x1 PNG written into the document, once a line.
inline std::string data_uri_images(size_t count) {
    return repeat(
        "![d](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
        "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==)\n",
        count);
}

inline std::string short_autolinks(size_t count) {
    return repeat("www.a.b ", count) + "\n";
}

struct Shape {
    std::string_view name;
    // The count the advisories and issue reports quote, or 0 when none does.
    size_t reported_count;
    // Has to give a text that keeps growing with the count, since count_for_size searches on that.
    std::string (*make)(size_t count);
    // Shapes whose size grows with the square of the count.
    bool quadratic_size = false;
};

inline std::span<const Shape> shapes() {
    static constexpr Shape SHAPES[] = {
        {"table_wide_header", 40'000, table_wide_header},
        {"pipes_in_paragraph", 0, pipes_in_paragraph},
        {"table_square", 2'500, table_square},
        {"table_long", 0, table_long},
        {"footnotes", 40'000, footnotes},
        {"footnote_definitions_unused", 40'000, footnote_definitions_unused},
        {"quotes_then_brackets", 40'000, quotes_then_brackets},
        {"bullets_then_brackets", 40'000, bullets_then_brackets},
        {"nested_quotes", 50'000, nested_quotes},
        {"nested_bullets", 50'000, nested_bullets},
        {"nested_ordered", 50'000, nested_ordered},
        {"nested_bullets_indented", 700, nested_bullets_indented, true},
        {"long_bullet_list", 20'000, long_bullet_list},
        {"long_ordered_list", 20'000, long_ordered_list},
        {"long_task_list", 20'000, long_task_list},
        {"emphasis_openers", 0, emphasis_openers},
        {"underscore_openers", 0, underscore_openers},
        {"nested_strong_emphasis", 0, nested_strong_emphasis},
        {"link_openers_then_close", 0, link_openers_then_close},
        {"link_closers", 0, link_closers},
        {"bracket_paren_pattern", 0, bracket_paren_pattern},
        {"image_bracket_pattern", 0, image_bracket_pattern},
        {"unclosed_links", 0, unclosed_links},
        {"nested_brackets", 0, nested_brackets},
        {"backtick_runs", 0, backtick_runs, true},
        {"strikethrough_openers", 0, strikethrough_openers},
        {"autolinks", 0, autolinks},
        {"many_references", 0, many_references},
        {"html_div_nesting", 0, html_div_nesting},
        {"html_blockquote_nesting", 0, html_blockquote_nesting},
        {"html_list_nesting", 0, html_list_nesting},
        {"html_table_nesting", 0, html_table_nesting},
        {"inline_html_nesting", 0, inline_html_nesting},
        {"html_anchors", 0, html_anchors},
        {"html_table_cells", 0, html_table_cells},
        {"contributors_table", 250, contributors_table},
        {"many_images", 0, many_images},
        {"html_images", 0, html_images},
        {"duplicate_headings", 0, duplicate_headings},
        {"heading_suffix_collisions", 0, heading_suffix_collisions},
        {"long_line", 0, long_line},
        {"long_word", 0, long_word},
        {"prose", 0, prose},
        {"tiny_paragraphs", 0, tiny_paragraphs},
        {"tiny_bullets", 0, tiny_bullets},
        {"hard_breaks", 0, hard_breaks},
        {"tiny_headings", 0, tiny_headings},
        {"many_code_blocks", 0, many_code_blocks},
        {"code_block", 0, code_block},
        {"star_run", 0, star_run},
        {"tilde_run", 0, tilde_run},
        {"backtick_run", 0, backtick_run},
        {"mixed_emphasis_run", 0, mixed_emphasis_run},
        {"nul_bytes", 0, nul_bytes},
        {"html_deep_nesting_repeated", 0, html_deep_nesting_repeated},
        {"unclosed_fence", 0, unclosed_fence},
        {"tabs_before_item", 0, tabs_before_item},
        {"zwj_emoji_run", 0, zwj_emoji_run},
        {"entity_run", 0, entity_run},
        {"less_than_run", 0, less_than_run},
        {"data_uri_images", 0, data_uri_images},
        {"short_autolinks", 0, short_autolinks},
    };
    return SHAPES;
}

// The largest count whose text stays within `max_bytes` (at least 1).
inline size_t count_for_size(const Shape& shape, size_t max_bytes) {
    // From here on low is the best count known to fit, or 1, and high is one to be tested or known
    // to be too large.
    size_t low = 1;
    size_t high = 2;
    // Each probe builds the whole text, and the last one may come to about twice max_bytes, or
    // four times for a quadratic shape. For nested_quotes, 2 * count + 2 bytes, and a limit of 100
    // this stops at low 32, high 64.
    while (shape.make(high).size() <= max_bytes) {
        low = high;
        high *= 2;
    }
    // Halves the gap until the two are neighbours: in that example 48 fits, 56, 52 and 50 don't,
    // and 49 fits at exactly 100 bytes.
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        (shape.make(middle).size() <= max_bytes ? low : high) = middle;
    }
    // Still 1 if even the smallest text is over the limit, so the result can exceed max_bytes.
    return low;
}

}  // namespace folvane::hostile_corpus
