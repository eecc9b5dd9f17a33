#include "render_guards.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace folvane::renderer {
namespace {

// ---------------------------------------------------------------------------
// Text level: what cmark-gfm must never be handed.

bool is_space_or_tab(char c) {
    return c == ' ' || c == '\t';
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (starts_with_ignoring_case(text.substr(at), part)) return true;
    }
    return false;
}

struct Insertion {
    size_t offset;  // the character is inserted before the byte at this offset
    char character;
};

// One pass over the lines. It follows cmark-gfm's block structure only as far as
// the bounds need: container markers and list indentation for the nesting depth,
// delimiter rows and the rows after them for tables, footnote definitions, image
// openers per paragraph, and top-level code fences, whose content it leaves
// alone. Where it can't tell, it errs towards applying a bound: a line it wrongly
// took for code could carry an attack past it, a depth or table it overestimates
// only matters beyond a bound.
class InputScanner {
public:
    explicit InputScanner(std::string_view md) : md_(md) {}

    std::vector<Insertion> scan() {
        for (size_t begin = 0; begin < md_.size();) {
            size_t end = begin;
            while (end < md_.size() && md_[end] != '\n' && md_[end] != '\r') ++end;
            scan_line(begin, end);
            begin = end + (md_.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
        limit_footnote_references();
        std::stable_sort(
            insertions_.begin(), insertions_.end(),
            [](const Insertion& a, const Insertion& b) { return a.offset < b.offset; });
        // Two bounds may escape the same bracket ("![^" is an image and a footnote opener);
        // a second backslash would escape the first and leave the bracket live.
        insertions_.erase(std::unique(insertions_.begin(), insertions_.end(),
                                      [](const Insertion& a, const Insertion& b) {
                                          return a.offset == b.offset && a.character == b.character;
                                      }),
                          insertions_.end());
        return std::move(insertions_);
    }

private:
    int advance_column(int column, char c) const {
        return c == '\t' ? (column / 4 + 1) * 4 : column + 1;
    }

    void insert(size_t offset, char character) { insertions_.push_back({offset, character}); }

    // Width of a list marker ("-", "+", "*", "1." or "1)") at `i` that is
    // followed by a space, a tab or the line's end; 0 if there is none.
    size_t list_marker_width(size_t i, size_t end) const {
        size_t width = 0;
        if (md_[i] == '-' || md_[i] == '+' || md_[i] == '*') {
            width = 1;
        } else {
            while (i + width < end && width < 9 && is_ascii_digit(md_[i + width])) ++width;
            if (width == 0 || i + width >= end ||
                (md_[i + width] != '.' && md_[i + width] != ')')) {
                return 0;
            }
            ++width;
        }
        return i + width == end || is_space_or_tab(md_[i + width]) ? width : 0;
    }

    // Whether a list item starting at `i` may interrupt a paragraph, and so
    // surely starts a new item: a bullet, or the number 1, with content.
    bool item_interrupts_paragraph(size_t i, size_t width, size_t end) const {
        size_t content = i + width;
        while (content < end && is_space_or_tab(md_[content])) ++content;
        if (content == end) return false;
        return width == 1 || (width == 2 && md_[i] == '1');
    }

    // "- - -" and "* * *" are rules, not nested lists.
    bool is_thematic_break(size_t i, size_t end) const {
        const char rule = md_[i];
        if (rule != '-' && rule != '*' && rule != '_') return false;
        size_t count = 0;
        for (; i < end; ++i) {
            if (md_[i] == rule) {
                ++count;
            } else if (!is_space_or_tab(md_[i])) {
                return false;
            }
        }
        return count >= 3;
    }

    void pop_items_beyond(int column) {
        while (list_depth_ > 0 && item_content_columns_[list_depth_ - 1] > column) --list_depth_;
    }

    // The length of a code fence opening at `i`, or 0.
    size_t fence_length(size_t i, size_t end) const {
        const char c = md_[i];
        if (c != '`' && c != '~') return 0;
        size_t length = 0;
        while (i + length < end && md_[i + length] == c) ++length;
        if (length < 3) return 0;
        if (c == '`' &&
            md_.substr(i + length, end - i - length).find('`') != std::string_view::npos) {
            return 0;  // a backtick in the info string: an inline code span
        }
        return length;
    }

    bool closes_fence(size_t i, size_t end, int column) const {
        if (column > 3) return false;
        size_t length = 0;
        while (i + length < end && md_[i + length] == fence_char_) ++length;
        if (length < fence_length_) return false;
        for (size_t k = i + length; k < end; ++k) {
            if (!is_space_or_tab(md_[k])) return false;
        }
        return true;
    }

    // Raw HTML at the top level: a fence inside it is no fence. Blocks that end
    // at a marker are followed to it; any other tag is taken to open a block
    // that ends at a blank line, even where cmark-gfm would see inline HTML,
    // since that only withholds the leniency given to code.
    void track_html_block(size_t i, size_t end) {
        const std::string_view line = md_.substr(i, end - i);
        if (!html_end_marker_.empty()) {
            if (contains_ignoring_case(line, html_end_marker_)) html_end_marker_ = {};
            return;
        }
        if (in_html_until_blank_ || line.size() < 2 || line[0] != '<') return;
        static constexpr std::pair<std::string_view, std::string_view> ENDED_BY_MARKER[] = {
            {"<!--", "-->"},
            {"<?", "?>"},
            {"<![CDATA[", "]]>"},
            {"<script", "</script>"},
            {"<pre", "</pre>"},
            {"<style", "</style>"},
            {"<textarea", "</textarea>"}};
        for (const auto& [opening, closing] : ENDED_BY_MARKER) {
            if (starts_with_ignoring_case(line, opening)) {
                if (!contains_ignoring_case(line.substr(opening.size()), closing)) {
                    html_end_marker_ = closing;
                }
                return;
            }
        }
        if (line[1] == '!' && line.size() > 2 && is_ascii_letter(line[2])) {
            if (line.find('>') == std::string_view::npos) html_end_marker_ = ">";
            return;
        }
        if (is_ascii_letter(line[1]) ||
            (line[1] == '/' && line.size() > 2 && is_ascii_letter(line[2]))) {
            in_html_until_blank_ = true;
        }
    }

    void end_paragraph() {
        in_table_ = false;
        images_in_paragraph_ = 0;
    }

    void scan_line(size_t begin, size_t end) {
        size_t i = begin;
        int column = 0;
        auto skip_spaces = [&] {
            while (i < end && is_space_or_tab(md_[i])) column = advance_column(column, md_[i++]);
        };
        skip_spaces();
        if (i == end) {
            previous_blank_ = true;
            in_html_until_blank_ = false;
            end_paragraph();
            return;
        }
        if (fence_length_ != 0) {
            if (closes_fence(i, end, column)) fence_length_ = 0;
            previous_blank_ = false;
            return;
        }
        const int indent = column;
        const bool after_blank = previous_blank_;
        // Container markers: block quotes and list items, several per line possible.
        int quotes = 0;
        int quote_content_column = 0;
        bool any_marker = false;
        bool list_marker = false;
        bool new_item = false;
        bool capped = false;
        while (i < end) {
            const bool quote = md_[i] == '>';
            const size_t width = quote ? 1 : list_marker_width(i, end);
            if (width == 0) break;
            // A line's first marker closes the items it isn't indented into: it
            // starts a block, never a lazy continuation, when it is outside them.
            if (!any_marker) {
                const size_t open_items = list_depth_;
                pop_items_beyond(column);
                new_item = list_depth_ < open_items;
            }
            any_marker = true;
            if (!quote) {
                const int innermost = list_depth_ > 0 ? item_content_columns_[list_depth_ - 1] : 0;
                if (column >= std::max(innermost, quote_content_column) + 4) break;  // code
                list_marker = true;
                // Inside an item, "2." or an empty item may be the item's text; that
                // still counts as a level here, but not as a new paragraph.
                new_item = new_item || after_blank || item_interrupts_paragraph(i, width, end);
            }
            if (quotes + static_cast<int>(list_depth_) >= MAX_NESTING) {
                if (quote || !is_thematic_break(i, end)) {
                    // The marker itself turns literal; for "12." that is its delimiter.
                    insert(quote || width == 1 ? i : i + width - 1, '\\');
                }
                capped = true;
                break;
            }
            for (size_t k = 0; k < width; ++k) column = advance_column(column, md_[i++]);
            if (quote) {
                ++quotes;
                if (i < end && md_[i] == ' ') column = advance_column(column, md_[i++]);
                quote_content_column = column;
                skip_spaces();
                continue;
            }
            // The item's content starts after one to four spaces; with more, the
            // item holds indented code and no further marker on this line counts.
            const int after_marker_column = column;
            skip_spaces();
            const int gap = column - after_marker_column;
            const bool code_follows = gap > 4 && i < end;
            item_content_columns_[list_depth_++] =
                i == end || code_follows ? after_marker_column + 1 : column;
            if (code_follows) break;
        }
        if (!any_marker) {
            if (indent <= 3 && in_html_until_blank_ == false && html_end_marker_.empty()) {
                if (const size_t length = fence_length(i, end)) {
                    pop_items_beyond(indent);  // a fence closes what it isn't indented into
                    if (list_depth_ == 0) {
                        fence_char_ = md_[i];
                        fence_length_ = length;
                        previous_blank_ = false;
                        end_paragraph();
                        return;
                    }
                }
            }
            if (previous_blank_) pop_items_beyond(column);
            if (indent <= 3 && list_depth_ == 0) track_html_block(i, end);
        }
        if (new_item || (i < end && md_[i] == '#')) images_in_paragraph_ = 0;
        previous_blank_ = false;
        if (capped) {
            in_table_ = false;
            limit_image_openers(i, end);  // the rest of the line is paragraph text
            escape_open_footnote_labels(i, end);
            return;
        }

        scan_footnote_definition(i, end);
        scan_table_line(begin, i, end, quotes, list_marker, after_blank);
        limit_image_openers(i, end);
        escape_open_footnote_labels(i, end);
    }

    // cmark-gfm drops the label of a footnote opener "[^" whose closing "]" isn't on
    // the same line (and can cut a multi-byte character in half doing so); escaped,
    // the opener shows as the same text. One pass: brackets nest and backslashes
    // escape as in link text.
    void escape_open_footnote_labels(size_t i, size_t end) {
        if (md_.substr(i, end - i).find("[^") == std::string_view::npos) return;
        std::vector<size_t> open_brackets;  // offsets; footnote openers are "[^"
        for (size_t k = i; k < end; ++k) {
            if (md_[k] == '\\') {
                ++k;
            } else if (md_[k] == '[') {
                open_brackets.push_back(k);
            } else if (md_[k] == ']' && !open_brackets.empty()) {
                open_brackets.pop_back();
            }
        }
        for (const size_t at : open_brackets) {
            if (at + 1 < end && md_[at + 1] == '^') insert(at, '\\');
        }
    }

    // cmark-gfm walks every image opener still open in a paragraph each time a
    // link closes there.
    void limit_image_openers(size_t i, size_t end) {
        const std::string_view line = md_.substr(0, end);
        for (size_t at = line.find("![", i); at != std::string_view::npos;
             at = line.find("![", at + 2)) {
            if (at > 0 && md_[at - 1] == '\\') continue;
            if (++images_in_paragraph_ > MAX_IMAGES_PER_PARAGRAPH) insert(at + 1, '\\');
        }
    }

    void scan_footnote_definition(size_t i, size_t end) {
        if (end - i < 5 || md_[i] != '[' || md_[i + 1] != '^') return;
        const size_t close = md_.find(']', i + 2);
        if (close == std::string_view::npos || close + 1 >= end || md_[close + 1] != ':') return;
        if (close == i + 2) return;
        for (size_t k = i + 2; k < close; ++k) {
            if (is_space_or_tab(md_[k]) || md_[k] == '[') return;
        }
        if (++footnote_definitions_ > MAX_FOOTNOTES) insert(i, '\\');
    }

    bool is_unescaped_pipe(size_t i) const {
        return md_[i] == '|' && (i == 0 || md_[i - 1] != '\\');
    }

    // Cells of a row: its pipes, less a leading and a trailing one, plus one.
    size_t row_cells(size_t i, size_t end) const {
        size_t pipes = 0;
        for (size_t k = i; k < end; ++k) pipes += is_unescaped_pipe(k) ? 1 : 0;
        if (pipes == 0) return 1;
        size_t last = end;
        while (last > i && is_space_or_tab(md_[last - 1])) --last;
        const bool leading = md_[i] == '|';
        const bool trailing = last > i + 1 && is_unescaped_pipe(last - 1);
        return pipes + 1 - (leading ? 1 : 0) - (trailing ? 1 : 0);
    }

    void escape_pipes(size_t i, size_t end) {
        for (; i < end; ++i) {
            if (is_unescaped_pipe(i)) insert(i, '\\');
        }
    }

    // The cell count of a delimiter row ("| --- | :-: |"), or 0 if the line
    // isn't one. Only rows with a pipe count: one-column tables can't explode.
    size_t delimiter_row_columns(size_t i, size_t end) const {
        bool pipe = false;
        bool dash = false;
        for (size_t k = i; k < end; ++k) {
            const char c = md_[k];
            if (c == '|') {
                pipe = true;
            } else if (c == '-') {
                dash = true;
            } else if (c != ':' && !is_space_or_tab(c)) {
                return 0;
            }
        }
        return pipe && dash ? row_cells(i, end) : 0;
    }

    // A line that starts another block ends a table.
    bool starts_other_block(size_t i, size_t end) const {
        const char c = md_[i];
        if (c == '#' || c == '<') return true;
        return (c == '`' || c == '~') && end - i >= 3 && md_[i + 1] == c && md_[i + 2] == c;
    }

    void scan_table_line(size_t begin, size_t i, size_t end, int quotes, bool list_marker,
                         bool after_blank) {
        if (in_table_) {
            if (list_marker || quotes != table_quotes_ || starts_other_block(i, end)) {
                in_table_ = false;
            } else {
                images_in_paragraph_ = 0;  // each cell is parsed on its own
                if (row_cells(i, end) > MAX_TABLE_COLUMNS) escape_pipes(i, end);
                table_cells_ += table_columns_;
                if (table_cells_ > MAX_PARSED_TABLE_CELLS) {
                    insert(begin, '\n');  // a blank line ends the table before this row
                    in_table_ = false;
                }
                return;
            }
        }
        if (after_blank) return;  // a delimiter row needs a header line above it
        const size_t columns = delimiter_row_columns(i, end);
        if (columns == 0) return;
        if (columns > MAX_TABLE_COLUMNS) {
            escape_pipes(i, end);
            return;
        }
        in_table_ = true;
        images_in_paragraph_ = 0;
        table_quotes_ = quotes;
        table_columns_ = columns;
        table_cells_ = 2 * columns;
    }

    // Whether only spaces and quote markers stand between `at` and its line's start.
    bool starts_line(size_t at) const {
        while (at > 0 && (is_space_or_tab(md_[at - 1]) || md_[at - 1] == '>')) --at;
        return at == 0 || md_[at - 1] == '\n' || md_[at - 1] == '\r';
    }

    // "[^label]" at `at`, not escaped and not a definition: the label, else empty.
    std::string_view reference_label(size_t at) const {
        if (at > 0 && md_[at - 1] == '\\') return {};
        const size_t close = md_.find_first_of("]\n\r", at + 2);
        if (close == std::string_view::npos || md_[close] != ']' || close == at + 2) return {};
        if (close + 1 < md_.size() && md_[close + 1] == ':' && starts_line(at)) return {};
        return md_.substr(at + 2, close - at - 2);
    }

    // Each reference to a defined note is an anchor, and the references to one
    // note share a format in Qt, whose import compares them all with each other.
    // References to undefined labels are plain text already.
    void limit_footnote_references() {
        if (footnote_definitions_ == 0) return;
        size_t candidates = 0;
        for (size_t at = md_.find("[^"); at != std::string_view::npos;
             at = md_.find("[^", at + 2)) {
            if (!reference_label(at).empty()) ++candidates;
        }
        if (candidates <= MAX_FOOTNOTE_REFERENCES) return;

        // Only now is a label lookup worth building. "[^label]:" anywhere counts as
        // a definition here, which can only make the bound apply sooner.
        auto less = [](std::string_view a, std::string_view b) {
            return std::lexicographical_compare(
                a.begin(), a.end(), b.begin(), b.end(),
                [](char x, char y) { return ascii_lower(x) < ascii_lower(y); });
        };
        std::vector<std::string_view> labels;
        for (size_t at = md_.find("[^"); at != std::string_view::npos;
             at = md_.find("[^", at + 2)) {
            const size_t close = md_.find_first_of("]\n\r", at + 2);
            if (close != std::string_view::npos && md_[close] == ']' && close + 1 < md_.size() &&
                md_[close + 1] == ':') {
                labels.push_back(md_.substr(at + 2, close - at - 2));
            }
        }
        std::sort(labels.begin(), labels.end(), less);
        size_t references = 0;
        for (size_t at = md_.find("[^"); at != std::string_view::npos;
             at = md_.find("[^", at + 2)) {
            const std::string_view label = reference_label(at);
            if (label.empty() || !std::binary_search(labels.begin(), labels.end(), label, less)) {
                continue;
            }
            if (++references > MAX_FOOTNOTE_REFERENCES) insert(at, '\\');
        }
    }

    std::string_view md_;
    std::vector<Insertion> insertions_;
    bool previous_blank_ = true;

    // Content columns of the list items the current line may be inside.
    std::array<int, MAX_NESTING> item_content_columns_{};
    size_t list_depth_ = 0;

    char fence_char_ = 0;
    size_t fence_length_ = 0;  // 0 outside a fence
    std::string_view html_end_marker_;
    bool in_html_until_blank_ = false;

    bool in_table_ = false;
    int table_quotes_ = 0;
    size_t table_columns_ = 0;
    size_t table_cells_ = 0;

    size_t images_in_paragraph_ = 0;
    size_t footnote_definitions_ = 0;
};

}  // namespace

std::optional<std::string> defuse_input(std::string_view md) {
    const std::vector<Insertion> insertions = InputScanner(md).scan();
    if (insertions.empty()) return std::nullopt;
    std::string text;
    text.reserve(md.size() + insertions.size());
    size_t copied = 0;
    for (const Insertion& insertion : insertions) {
        text.append(md, copied, insertion.offset - copied);
        text += insertion.character;
        copied = insertion.offset;
    }
    text.append(md, copied);
    return text;
}

namespace {

// ---------------------------------------------------------------------------
// Page level: what Qt's HTML import must never be handed.

bool has_type_string(cmark_node* node, const char* type) {
    return std::strcmp(cmark_node_get_type_string(node), type) == 0;
}

void move_children_before(cmark_node* from, cmark_node* anchor) {
    while (cmark_node* child = cmark_node_first_child(from))
        cmark_node_insert_before(anchor, child);
}

// A row's text as a reader sees it, for rows shown as text: markup dropped,
// literal text and code kept.
void append_cell_text(cmark_node* node, std::string& out) {
    for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
         child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_CODE:
            case CMARK_NODE_HTML_INLINE:
                if (const char* literal = cmark_node_get_literal(child)) out += literal;
                break;
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK:
                out += ' ';
                break;
            default:
                append_cell_text(child, out);
        }
    }
}

// Where Qt's line breaking may wrap whatever the neighbours: white space, and
// the scripts written without spaces. Hyphens and slashes are left out: next
// to each other ("|-|-") they break nowhere.
bool is_break_opportunity(UChar32 c) {
    if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
        case U_LB_ZWSPACE:
        case U_LB_IDEOGRAPHIC:
        case U_LB_CONDITIONAL_JAPANESE_STARTER:
        case U_LB_H2:
        case U_LB_H3:
        case U_LB_JL:
        case U_LB_JV:
        case U_LB_JT:
            return true;
        default:
            return false;
    }
}

// Follows a word `run` bytes long so far through `text`. For each character
// that doesn't break it, `on_char(offset, length, run)` gets the run that the
// character makes and returns the run to go on with. Returns the run at the end.
template <typename OnChar>
size_t follow_words(std::string_view text, size_t run, OnChar on_char) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        const int32_t at = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (is_break_opportunity(c)) {
            run = 0;
        } else {
            const auto char_length = static_cast<size_t>(offset - at);
            run = on_char(static_cast<size_t>(at), char_length, run + char_length);
        }
    }
    return run;
}

size_t longest_word(std::string_view text) {
    size_t longest = 0;
    follow_words(text, 0, [&](size_t, size_t, size_t run) {
        longest = std::max(longest, run);
        return run;
    });
    return longest;
}

// `text`, continuing a word `run` bytes long, with a zero-width space wherever
// a word would pass MAX_WORD_LENGTH bytes.
std::string break_long_words(std::string_view text, size_t run = 0) {
    constexpr std::string_view ZERO_WIDTH_SPACE = "\u200b";
    std::string broken;
    broken.reserve(text.size() + (text.size() / MAX_WORD_LENGTH + 1) * ZERO_WIDTH_SPACE.size());
    size_t copied = 0;
    follow_words(text, run, [&](size_t at, size_t char_length, size_t word) {
        if (word <= MAX_WORD_LENGTH) return word;
        broken.append(text.substr(copied, at - copied));
        broken += ZERO_WIDTH_SPACE;
        copied = at;
        return char_length;
    });
    broken.append(text.substr(copied));
    return broken;
}

// What the source shows at little cost about the page to come: whether a word
// may pass MAX_WORD_LENGTH, and whether raw HTML may pass any of its bounds. A
// document of neither kind needs no look at inline content at all.
struct SourceTraits {
    bool long_word = false;
    bool much_raw_html = false;
    bool deep_inlines = false;  // enough delimiters in one paragraph to nest past the bound
    bool long_blocks = false;   // a run of lines without a blank one may hold a long paragraph
};

SourceTraits source_traits(std::string_view source) {
    size_t tags = 0;
    size_t tables = 0;
    size_t run = 0;
    size_t longest = 0;
    size_t delimiters = 0;  // in the paragraph so far
    size_t most_delimiters = 0;
    size_t lines_start = 0;    // where the current run of non-blank lines starts
    size_t longest_lines = 0;  // the longest such run
    bool blank_line = true;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n' || c == '\r') {
            if (blank_line) {
                delimiters = 0;
                lines_start = i;
            }
            longest_lines = std::max(longest_lines, i - lines_start);
            blank_line = true;
        } else if (c != ' ' && c != '\t') {
            blank_line = false;
            if (c == '*' || c == '_' || c == '~' || c == '[') {
                most_delimiters = std::max(most_delimiters, ++delimiters);
            }
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Rare enough to take the slow path for the rest of this run.
            const size_t end = source.find_first_of(" \t\n\r", i);
            const std::string_view rest =
                source.substr(i, end == std::string_view::npos ? source.size() - i : end - i);
            run = follow_words(rest, run, [&](size_t, size_t, size_t word) {
                longest = std::max(longest, word);
                return word;
            });
            i += rest.size() - 1;
            continue;
        }
        if (c == '<' && i + 1 < source.size() && is_ascii_letter(source[i + 1])) {
            ++tags;
            if (starts_with_ignoring_case(source.substr(i + 1), "table")) ++tables;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    return {
        longest > MAX_WORD_LENGTH,
        tags > static_cast<size_t>(MAX_NESTING) || tables > static_cast<size_t>(MAX_TABLE_NESTING),
        most_delimiters > 2 * static_cast<size_t>(MAX_NESTING),
        std::max(longest_lines, source.size() - lines_start) > MAX_BLOCK_TEXT};
}

// Elements that never nest in Qt's import: void ones, and ones whose end tag
// is optional (authors leave out </li> and </td>; the next one closes them).
bool is_non_nesting_element(std::string_view name) {
    static constexpr std::string_view NAMES[] = {
        "area", "base",   "br",    "caption", "col",   "colgroup", "dd",     "dt", "embed", "hr",
        "img",  "input",  "li",    "link",    "meta",  "optgroup", "option", "p",  "param", "rp",
        "rt",   "source", "tbody", "td",      "tfoot", "th",       "thead",  "tr", "track", "wbr"};
    if (name.size() > 8) return false;
    char lower[8];
    for (size_t i = 0; i < name.size(); ++i) lower[i] = ascii_lower(name[i]);
    return std::find(std::begin(NAMES), std::end(NAMES), std::string_view(lower, name.size())) !=
           std::end(NAMES);
}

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

RawHtmlEffect raw_html_effect(std::string_view html, int depth, int table_depth) {
    RawHtmlEffect effect{0, depth, depth, table_depth, table_depth, 0};
    size_t text_start = 0;
    auto measure_text = [&](size_t text_end) {
        if (text_end - text_start > MAX_WORD_LENGTH) {
            effect.longest_word = std::max(
                effect.longest_word, longest_word(html.substr(text_start, text_end - text_start)));
        }
    };
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const size_t name_begin = at + (closing ? 2 : 1);
        if (name_begin >= html.size() || !is_ascii_letter(html[name_begin])) continue;
        size_t name_end = name_begin;
        while (name_end < html.size() &&
               (is_ascii_letter(html[name_end]) || is_ascii_digit(html[name_end]))) {
            ++name_end;
        }
        measure_text(at);
        const size_t tag_end = html.find('>', name_end);
        text_start = tag_end == std::string_view::npos ? html.size() : tag_end + 1;
        const std::string_view name = html.substr(name_begin, name_end - name_begin);
        const bool nests = !is_non_nesting_element(name);
        const bool table = name.size() == 5 && starts_with_ignoring_case(name, "table");
        if (closing) {
            if (nests) effect.depth_after = std::max(effect.depth_after - 1, 0);
            if (table) effect.table_depth_after = std::max(effect.table_depth_after - 1, 0);
            continue;
        }
        ++effect.tags;
        const bool self_closing = tag_end != std::string_view::npos && html[tag_end - 1] == '/';
        if (nests && !self_closing) effect.deepest = std::max(effect.deepest, ++effect.depth_after);
        if (table && !self_closing) {
            effect.deepest_table = std::max(effect.deepest_table, ++effect.table_depth_after);
        }
    }
    measure_text(html.size());
    return effect;
}

// Text for the page as it stands. NUL can't pass through the C strings of
// cmark-gfm's custom blocks.
void append_escaped_html(std::string_view text, std::string& html) {
    for (const char c : text) {
        switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '\0':
                html += "\uFFFD";
                break;
            default:
                html += c;
        }
    }
}

// The byte where 1-based `line` starts, with line ends as cmark-gfm counts them.
size_t line_start(std::string_view text, int line) {
    size_t offset = 0;
    for (int current = 1; current < line; ++current) {
        const size_t end = text.find_first_of("\r\n", offset);
        if (end == std::string_view::npos) return text.size();
        offset = end + 1;
        if (text[end] == '\r' && offset < text.size() && text[offset] == '\n') ++offset;
    }
    return offset;
}

// The length of the first piece of `text` of at most `limit` bytes: up to
// its last space if it has one, else up to a character boundary; the first
// character whole if it alone is longer. Never 0 for a non-empty text.
size_t first_piece(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    const size_t space = text.rfind(' ', limit - 1);
    if (space != std::string_view::npos && space > 0) return space + 1;
    size_t end = limit;
    auto continues = [&](size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    while (end > 0 && continues(end)) --end;
    if (end > 0) return end;
    for (end = 1; end < text.size() && continues(end);) ++end;
    return end;
}

// Source text the way Qt imports it fastest: white space kept, lines as line
// separators within a block and a new block every SOURCE_LINES_PER_BLOCK lines.
std::string source_as_page_text(std::string_view source) {
    while (!source.empty() && (source.back() == '\n' || source.back() == '\r'))
        source.remove_suffix(1);
    std::string broken;
    if (longest_word(source) > MAX_WORD_LENGTH) source = broken = break_long_words(source);
    constexpr std::string_view OPEN = "<p style=\"white-space: pre-wrap\">";
    std::string html(OPEN);
    html.reserve(source.size() + source.size() / 4 + 64);
    size_t lines = 0;        // in the current block
    size_t block_bytes = 0;  // of source text in it
    while (!source.empty()) {
        const size_t end = std::min(source.find_first_of("\r\n"), source.size());
        std::string_view line = source.substr(0, end);
        for (size_t piece =
                 first_piece(line, MAX_BLOCK_TEXT - std::min(block_bytes, MAX_BLOCK_TEXT - 1));
             ; piece = first_piece(line, MAX_BLOCK_TEXT)) {
            append_escaped_html(line.substr(0, piece), html);
            block_bytes += piece;
            line.remove_prefix(piece);
            if (line.empty()) break;
            html += '\n';
            block_bytes = 0;
            lines = 0;
        }
        if (end == source.size()) break;
        const bool crlf = source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n';
        source.remove_prefix(end + (crlf ? 2 : 1));
        if (++lines < SOURCE_LINES_PER_BLOCK && block_bytes < MAX_BLOCK_TEXT) {
            html += "\u2028";
        } else {
            html += '\n';
            lines = 0;
            block_bytes = 0;
        }
    }
    html += "</p>";
    return html;
}

// What a node costs Qt's import, in plain nodes. A heading is an anchor, slow
// to tell apart from the others; a code block is a block of its own inside
// another; a list item is a block of a list.
size_t node_weight(cmark_node_type type) {
    switch (type) {
        case CMARK_NODE_HEADING:
        case CMARK_NODE_CODE_BLOCK:
            return 4;
        case CMARK_NODE_ITEM:
            return 2;
        default:
            return 1;
    }
}

// The weight of the tree under `node`, itself included, counted up to `limit`.
size_t subtree_weight(cmark_node* node, size_t limit) {
    const std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(node),
                                                                  cmark_iter_free);
    size_t weight = 0;
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE && weight <= limit;
         event = cmark_iter_next(iter.get())) {
        if (event == CMARK_EVENT_ENTER)
            weight += node_weight(cmark_node_get_type(cmark_iter_get_node(iter.get())));
    }
    return weight;
}

// The block that passes the node allowance, inside lists and block quotes down
// to a list item, or null when the page stays within it. `nodes` counts the
// nodes before it.
cmark_node* first_block_past(cmark_node* parent, size_t allowance, size_t& nodes, int depth) {
    for (cmark_node* block = cmark_node_first_child(parent); block != nullptr;
         block = cmark_node_next(block)) {
        const size_t size = subtree_weight(block, allowance - nodes);
        if (nodes + size <= allowance) {
            nodes += size;
            continue;
        }
        const cmark_node_type type = cmark_node_get_type(block);
        if ((type == CMARK_NODE_LIST || type == CMARK_NODE_BLOCK_QUOTE) && depth < MAX_NESTING &&
            nodes + 1 <= allowance) {
            ++nodes;
            if (cmark_node* inner = first_block_past(block, allowance, nodes, depth + 1)) {
                return inner;
            }
        }
        return block;
    }
    return nullptr;
}

// From the block that passes the node allowance on, the document shows as its
// source, and so does the text cmark-gfm wasn't given. Footnote definitions
// stay: cmark-gfm has moved them to the end, away from their source text.
bool show_tail_as_source(cmark_node* document, std::string_view source, size_t parsed_size) {
    const size_t allowance = PAGE_NODES_BASE + source.size() / SOURCE_BYTES_PER_PAGE_NODE;
    size_t nodes = 0;
    cmark_node* first = first_block_past(document, allowance, nodes, 0);
    if (first != nullptr && cmark_node_get_start_line(first) < 1) first = nullptr;
    if (first == nullptr && parsed_size >= source.size()) return false;

    const size_t tail_start = first != nullptr ? line_start(source.substr(0, parsed_size),
                                                            cmark_node_get_start_line(first))
                                               : parsed_size;
    cmark_node* text = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
    cmark_node_set_on_enter(text, source_as_page_text(source.substr(tail_start)).c_str());
    if (first == nullptr) {
        cmark_node* footnotes = cmark_node_first_child(document);
        while (footnotes != nullptr &&
               cmark_node_get_type(footnotes) != CMARK_NODE_FOOTNOTE_DEFINITION) {
            footnotes = cmark_node_next(footnotes);
        }
        if (footnotes != nullptr) {
            cmark_node_insert_before(footnotes, text);
        } else {
            cmark_node_append_child(document, text);
        }
        return true;
    }

    cmark_node* top = first;
    while (cmark_node_parent(top) != document) top = cmark_node_parent(top);
    if (top == first) {
        cmark_node_insert_before(first, text);
    } else {
        cmark_node_insert_after(top, text);
    }
    // The cut block, whatever follows it in its containers, and the containers
    // it leaves empty.
    cmark_node* container = cmark_node_parent(first);
    for (cmark_node* level_first = first;;) {
        for (cmark_node *node = level_first, *next = nullptr; node != nullptr; node = next) {
            next = cmark_node_next(node);
            if (node != text && cmark_node_get_type(node) != CMARK_NODE_FOOTNOTE_DEFINITION)
                cmark_node_free(node);
        }
        if (container == document) break;
        cmark_node* outer = cmark_node_parent(container);
        level_first = cmark_node_next(container);
        if (cmark_node_first_child(container) == nullptr) cmark_node_free(container);
        container = outer;
    }
    return true;
}

// One walk finds what is beyond a bound; the changes follow once the walk is
// done, so the iterator never sees a changed tree.
class PageBounds {
public:
    PageBounds(cmark_node* document, SourceTraits traits)
        : document_(document),
          traits_(traits),
          table_extension_(cmark_find_syntax_extension("table")) {}

    bool apply() {
        find();
        bool changed = !raw_html_.empty() || !tables_.empty() || !bare_code_.empty() ||
                       !uncoloured_code_.empty() || !too_deep_.empty() ||
                       !too_deep_inlines_.empty();
        for (cmark_node* span : too_deep_inlines_) {
            move_children_before(span, span);
            cmark_node_free(span);
        }
        for (cmark_node* code : uncoloured_code_) cmark_node_set_fence_info(code, "");
        for (cmark_node* code : bare_code_) show_code_bare(code);
        for (cmark_node* html : raw_html_) show_html_as_text(html);
        for (const auto& [table, first_text_row] : tables_)
            show_rows_as_text(table, first_text_row);
        const size_t chunk =
            page_list_items_ > MAX_PAGE_LIST_ITEMS ? LIST_ITEMS_ON_BUSY_PAGES : MAX_LIST_ITEMS;
        for (const auto& [list, items] : long_lists_) {
            if (items <= chunk) continue;
            split_list(list, chunk);
            changed = true;
        }
        for (cmark_node* container : too_deep_) unwrap(container);
        // Last, so that raw HTML shown as text counts among the words.
        if (traits_.long_word) changed = break_long_words_in_page() || changed;
        // Last of all, so that every text that has become a paragraph counts.
        if (traits_.long_blocks) changed = split_long_paragraphs() || changed;
        return changed;
    }

private:
    // A walk over the blocks, and over inline content only where the source
    // says a word or raw HTML may pass a bound.
    void find() {
        const bool inline_checks =
            traits_.long_word || traits_.much_raw_html || traits_.deep_inlines;
        int depth = 0;         // block quotes and lists around the current node
        int inline_depth = 0;  // emphasis, links and the like around it
        auto nests = [](cmark_node_type type) {
            return type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST;
        };
        auto is_inline = [](cmark_node_type type) {
            return (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
        };
        cmark_node* node = cmark_node_first_child(document_);
        while (node != nullptr) {
            const cmark_node_type type = cmark_node_get_type(node);
            visit(node, type, depth + (nests(type) ? 1 : 0));
            const bool descend = inline_checks || nests(type) || type == CMARK_NODE_ITEM ||
                                 type == CMARK_NODE_FOOTNOTE_DEFINITION;
            if (cmark_node* child = descend ? cmark_node_first_child(node) : nullptr) {
                if (is_inline(type) && ++inline_depth > MAX_NESTING)
                    too_deep_inlines_.push_back(node);
                depth += nests(type) ? 1 : 0;
                node = child;
                continue;
            }
            while (node != document_ && cmark_node_next(node) == nullptr) {
                node = cmark_node_parent(node);
                const cmark_node_type left = cmark_node_get_type(node);
                depth -= nests(left) ? 1 : 0;
                inline_depth -= is_inline(left) ? 1 : 0;
            }
            node = node == document_ ? nullptr : cmark_node_next(node);
        }
    }

    void visit(cmark_node* node, cmark_node_type type, int depth) {
        switch (type) {
            case CMARK_NODE_BLOCK_QUOTE:
            case CMARK_NODE_LIST:
                if (depth > MAX_NESTING) {
                    too_deep_.push_back(node);
                } else if (type == CMARK_NODE_LIST) {
                    const size_t items = item_count(node);
                    page_list_items_ += items;
                    if (items > LIST_ITEMS_ON_BUSY_PAGES) long_lists_.emplace_back(node, items);
                }
                return;
            case CMARK_NODE_HTML_BLOCK:
            case CMARK_NODE_HTML_INLINE:
                if (traits_.much_raw_html || traits_.long_word) follow_raw_html(node);
                return;
            case CMARK_NODE_CODE_BLOCK:
                count_code(node);
                return;
            default:
                if (table_extension_ != nullptr &&
                    cmark_node_get_syntax_extension(node) == table_extension_ &&
                    has_type_string(node, "table")) {
                    count_table_cells(node);
                }
        }
    }

    // Words run on across inline nodes (emphasis, links, raw tags), so the run
    // carries from one text to the next within a block.
    bool break_long_words_in_page() {
        std::vector<std::pair<cmark_node*, size_t>> long_words;  // with the run they continue
        size_t word_run = 0;
        const std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(document_),
                                                                      cmark_iter_free);
        for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
             event = cmark_iter_next(iter.get())) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            const cmark_node_type type = cmark_node_get_type(node);
            if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK ||
                type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
                word_run = 0;
                continue;
            }
            if (event != CMARK_EVENT_ENTER ||
                (type != CMARK_NODE_TEXT && type != CMARK_NODE_CODE)) {
                continue;
            }
            const char* literal = cmark_node_get_literal(node);
            if (literal == nullptr) continue;
            const size_t run_before = word_run;
            bool too_long = false;
            // The run goes on as break_long_words will leave it.
            word_run = follow_words(literal, word_run, [&](size_t, size_t char_length, size_t run) {
                if (run <= MAX_WORD_LENGTH) return run;
                too_long = true;
                return char_length;
            });
            if (too_long) long_words.emplace_back(node, run_before);
        }
        for (const auto& [text, run_before] : long_words) {
            cmark_node_set_literal(
                text, break_long_words(cmark_node_get_literal(text), run_before).c_str());
        }
        return !long_words.empty();
    }

    bool split_long_paragraphs() {
        std::vector<cmark_node*> long_paragraphs;
        size_t bytes = 0;  // of text in the paragraph being walked
        const std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(document_),
                                                                      cmark_iter_free);
        for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
             event = cmark_iter_next(iter.get())) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            if (cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH) {
                if (event == CMARK_EVENT_ENTER) bytes = 0;
                if (event == CMARK_EVENT_EXIT && bytes > MAX_BLOCK_TEXT)
                    long_paragraphs.push_back(node);
            } else if (event == CMARK_EVENT_ENTER) {
                bytes += text_bytes(node);
            }
        }
        for (cmark_node* paragraph : long_paragraphs) split_paragraph(paragraph);
        return !long_paragraphs.empty();
    }

    static size_t text_bytes(cmark_node* leaf) {
        const char* literal = cmark_node_get_literal(leaf);
        return literal != nullptr ? std::strlen(literal) : 0;
    }

    static size_t subtree_text_bytes(cmark_node* node) {
        if (cmark_node_first_child(node) == nullptr) return text_bytes(node);
        size_t bytes = 0;
        for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
             child = cmark_node_next(child)) {
            bytes += subtree_text_bytes(child);
        }
        return bytes;
    }

    // Pieces of at most MAX_BLOCK_TEXT bytes, split between inline nodes and
    // inside long texts; an inline element holding more stays whole.
    static void split_paragraph(cmark_node* paragraph) {
        // A tight list shows its paragraphs without tags, so the pieces would
        // run together into one block again.
        cmark_node* item = cmark_node_parent(paragraph);
        if (cmark_node_get_type(item) == CMARK_NODE_ITEM && cmark_node_parent(item) != nullptr)
            cmark_node_set_list_tight(cmark_node_parent(item), 0);
        cmark_node* piece = paragraph;
        size_t bytes = 0;  // in `piece`
        auto room_for = [&](size_t size) {
            if (bytes == 0 || bytes + size <= MAX_BLOCK_TEXT) return;
            cmark_node* next_piece = cmark_node_new(CMARK_NODE_PARAGRAPH);
            cmark_node_insert_after(piece, next_piece);
            piece = next_piece;
            bytes = 0;
        };
        for (cmark_node *child = cmark_node_first_child(paragraph), *next = nullptr;
             child != nullptr; child = next) {
            next = cmark_node_next(child);
            if (cmark_node_get_type(child) != CMARK_NODE_TEXT ||
                text_bytes(child) <= MAX_BLOCK_TEXT) {
                const size_t size = subtree_text_bytes(child);
                room_for(size);
                if (piece != paragraph) cmark_node_append_child(piece, child);
                bytes += size;
                continue;
            }
            std::string_view text = cmark_node_get_literal(child);
            while (!text.empty()) {
                const size_t length = first_piece(
                    text, bytes < MAX_BLOCK_TEXT ? MAX_BLOCK_TEXT - bytes : MAX_BLOCK_TEXT);
                room_for(length);
                cmark_node* part = cmark_node_new(CMARK_NODE_TEXT);
                cmark_node_set_literal(part, std::string(text.substr(0, length)).c_str());
                cmark_node_insert_before(child, part);
                if (piece != paragraph) cmark_node_append_child(piece, part);
                bytes += length;
                text.remove_prefix(length);
            }
            cmark_node_free(child);
        }
    }

    void follow_raw_html(cmark_node* html) {
        const char* literal = cmark_node_get_literal(html);
        const RawHtmlEffect effect =
            raw_html_effect(literal != nullptr ? literal : "", raw_depth_, raw_table_depth_);
        if (effect.tags == 0 && effect.longest_word <= MAX_WORD_LENGTH) {
            raw_depth_ = effect.depth_after;  // closing tags only
            raw_table_depth_ = effect.table_depth_after;
        } else if ((raw_tags_ += effect.tags) > MAX_RAW_HTML_TAGS || effect.deepest > MAX_NESTING ||
                   effect.deepest_table > MAX_TABLE_NESTING ||
                   effect.longest_word > MAX_WORD_LENGTH) {
            // Once over the tag bound, every later piece with a tag shows as text
            // too: what passes is a prefix of the document's raw HTML.
            raw_html_.push_back(html);
        } else {
            raw_depth_ = effect.depth_after;
            raw_table_depth_ = effect.table_depth_after;
        }
    }

    // A block past the box bounds doesn't use up what is left of them, so later
    // small blocks still get theirs.
    void count_code(cmark_node* code) {
        const char* literal = cmark_node_get_literal(code);
        const size_t bytes = literal != nullptr ? std::strlen(literal) : 0;
        if (code_boxes_ + 1 > MAX_CODE_BOXES || boxed_code_bytes_ + bytes > MAX_BOXED_CODE_BYTES) {
            bare_code_.push_back(code);
            return;
        }
        ++code_boxes_;
        boxed_code_bytes_ += bytes;
        const char* info = cmark_node_get_fence_info(code);
        if (info == nullptr || info[0] == '\0' || is_space_or_tab(info[0])) return;
        if (highlighted_code_bytes_ + bytes > MAX_HIGHLIGHTED_CODE_BYTES) {
            uncoloured_code_.push_back(code);
        } else {
            highlighted_code_bytes_ += bytes;
        }
    }

    // Plain preformatted text, escaped here: the renderer's rewrite only sees
    // code block nodes.
    void show_code_bare(cmark_node* code) {
        std::string_view literal = cmark_node_get_literal(code) ? cmark_node_get_literal(code) : "";
        if (literal.ends_with('\n')) literal.remove_suffix(1);  // Qt would show an empty line
        std::string html = "<pre><code>";
        html.reserve(literal.size() + literal.size() / 8 + 32);
        append_escaped_html(literal, html);
        html += "</code></pre>";
        cmark_node* bare = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
        cmark_node_set_on_enter(bare, html.c_str());
        cmark_node_replace(code, bare);
        cmark_node_free(code);
    }

    void count_table_cells(cmark_node* table) {
        size_t row_index = 0;
        for (cmark_node* row = cmark_node_first_child(table); row != nullptr;
             row = cmark_node_next(row), ++row_index) {
            table_cells_ += item_count(row);
            if (table_cells_ > MAX_TABLE_CELLS) {
                tables_.emplace_back(table, row_index);
                return;
            }
        }
    }

    static size_t item_count(cmark_node* parent) {
        size_t count = 0;
        for (cmark_node* child = cmark_node_first_child(parent); child != nullptr;
             child = cmark_node_next(child)) {
            ++count;
        }
        return count;
    }

    // A block becomes a paragraph of its source: one cheap block for Qt.
    void show_html_as_text(cmark_node* html) {
        cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
        cmark_node_set_literal(text, cmark_node_get_literal(html));
        if (cmark_node_get_type(html) == CMARK_NODE_HTML_BLOCK) {
            cmark_node* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
            cmark_node_append_child(paragraph, text);
            text = paragraph;
        }
        cmark_node_replace(html, text);
        cmark_node_free(html);
    }

    // Rows from `first_text_row` on leave the table and follow it as lines of a
    // plain code block; a table left without rows goes altogether.
    void show_rows_as_text(cmark_node* table, size_t first_text_row) {
        cmark_node* row = cmark_node_first_child(table);
        for (size_t i = 0; i < first_text_row && row != nullptr; ++i) row = cmark_node_next(row);
        std::string lines;
        while (row != nullptr) {
            lines += '|';
            for (cmark_node* cell = cmark_node_first_child(row); cell != nullptr;
                 cell = cmark_node_next(cell)) {
                lines += ' ';
                append_cell_text(cell, lines);
                lines += " |";
            }
            lines += '\n';
            cmark_node* next = cmark_node_next(row);
            cmark_node_free(row);  // unlinks it; its cells hold their own text
            row = next;
        }
        cmark_node* code = cmark_node_new(CMARK_NODE_CODE_BLOCK);
        cmark_node_set_literal(code, lines.c_str());
        cmark_node_insert_after(table, code);
        if (first_text_row == 0) cmark_node_free(table);
    }

    // Consecutive lists of at most `chunk` items; numbering continues.
    void split_list(cmark_node* list, size_t chunk) {
        const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
        const int start = cmark_node_get_list_start(list);
        cmark_node* previous = list;
        cmark_node* item = cmark_node_first_child(list);
        for (size_t i = 0; i < chunk && item != nullptr; ++i) item = cmark_node_next(item);
        for (size_t first = chunk; item != nullptr; first += chunk) {
            cmark_node* next_list = cmark_node_new(CMARK_NODE_LIST);
            cmark_node_set_list_type(next_list, cmark_node_get_list_type(list));
            cmark_node_set_list_delim(next_list, cmark_node_get_list_delim(list));
            cmark_node_set_list_tight(next_list, cmark_node_get_list_tight(list));
            if (ordered) cmark_node_set_list_start(next_list, start + static_cast<int>(first));
            cmark_node_insert_after(previous, next_list);
            for (size_t i = 0; i < chunk && item != nullptr; ++i) {
                cmark_node* next = cmark_node_next(item);
                cmark_node_append_child(next_list, item);
                item = next;
            }
            previous = next_list;
        }
    }

    // A container nested too deep gives way to its content. List items keep
    // their marker as text.
    void unwrap(cmark_node* container) {
        if (cmark_node_get_type(container) == CMARK_NODE_LIST) {
            const bool ordered = cmark_node_get_list_type(container) == CMARK_ORDERED_LIST;
            int number = cmark_node_get_list_start(container);
            while (cmark_node* item = cmark_node_first_child(container)) {
                cmark_node* first = cmark_node_first_child(item);
                if (first != nullptr && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) {
                    cmark_node* marker = cmark_node_new(CMARK_NODE_TEXT);
                    const std::string text =
                        ordered ? std::to_string(number) + ". " : std::string("\u2022 ");
                    cmark_node_set_literal(marker, text.c_str());
                    cmark_node_prepend_child(first, marker);
                }
                ++number;
                move_children_before(item, container);
                cmark_node_free(item);
            }
        } else {
            move_children_before(container, container);
        }
        cmark_node_free(container);
    }

    cmark_node* document_;
    const SourceTraits traits_;
    cmark_syntax_extension* const table_extension_;
    size_t table_cells_ = 0;
    size_t code_boxes_ = 0;
    size_t boxed_code_bytes_ = 0;
    size_t highlighted_code_bytes_ = 0;
    size_t raw_tags_ = 0;
    int raw_depth_ = 0;
    int raw_table_depth_ = 0;
    std::vector<cmark_node*> too_deep_;
    std::vector<cmark_node*> too_deep_inlines_;  // emphasis and links: their text stays
    std::vector<std::pair<cmark_node*, size_t>> long_lists_;  // with their items
    size_t page_list_items_ = 0;
    std::vector<std::pair<cmark_node*, size_t>> tables_;
    std::vector<cmark_node*> raw_html_;
    std::vector<cmark_node*> bare_code_;
    std::vector<cmark_node*> uncoloured_code_;
};

}  // namespace

size_t parse_limit(std::string_view text) {
    const size_t bound = PARSE_ESTIMATE_BASE + text.size() / SOURCE_BYTES_PER_PARSE_ESTIMATE;
    if (2 * text.size() <= bound) return text.size();  // two is the most a byte adds
    static constexpr std::array<unsigned char, 256> NODES = [] {
        std::array<unsigned char, 256> nodes{};
        for (const char c : std::string_view("[]!*_`<&\\~"))
            nodes[static_cast<unsigned char>(c)] = 2;
        nodes['\n'] = 1;
        nodes['\r'] = 1;
        return nodes;
    }();
    size_t estimate = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        estimate += NODES[static_cast<unsigned char>(text[i])];
        if (estimate <= bound) continue;
        // `i` is at an ASCII character, so no character is cut; nor is an escape.
        if (i > 0 && text[i - 1] == '\\') --i;
        return i;
    }
    return text.size();
}

bool bound_page(cmark_node* document, std::string_view source, size_t parsed_size) {
    parsed_size = std::min(parsed_size, source.size());
    const bool cut = show_tail_as_source(document, source, parsed_size);
    return PageBounds(document, source_traits(source.substr(0, parsed_size))).apply() || cut;
}

}  // namespace folvane::renderer
