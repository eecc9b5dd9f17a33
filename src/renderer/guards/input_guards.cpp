// The guards in front of cmark-gfm: one pass over the text that makes literal
// whatever would drive the parser past a bound (the cut for text too dense in
// inline markup is parse_estimate.cpp's).
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "code_spans.h"
#include "guard_text.h"
#include "render_guards.h"
#include "source_traits.h"
#include "table_rows.h"

namespace folvane::renderer {
namespace {

using namespace guards;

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
    InputScanner(std::string_view md, const SourceLines& lines) : md_(md), lines_(lines) {}

    std::vector<Insertion> scan() {
        for (size_t line = 0; line < lines_.count(); ++line) {
            const size_t begin = lines_.begin_of(line);
            if (begin >= md_.size()) break;
            size_t end = lines_.begin_of(line + 1);
            if (end > begin && md_[end - 1] == '\n') --end;
            if (end > begin && md_[end - 1] == '\r') --end;
            line_marks_ = lines_.may_hold_marks(line);
            scan_line(begin, end);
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
            paragraph_open_ = false;
            in_html_until_blank_ = false;
            end_paragraph();
            return;
        }
        if (fence_length_ != 0) {
            if (fence_quotes_ == 0 && fence_item_column_ == 0) {
                if (closes_fence(i, end, column)) {
                    fence_length_ = 0;
                } else {
                    note_code_line(begin, end);
                }
                previous_blank_ = false;
                return;
            }
            if (continues_nested_fence(begin, end)) return;
            fence_length_ = 0;  // its container has ended, and the fence with it
        }
        const int indent = column;
        const bool after_blank = previous_blank_;
        // Container markers: block quotes and list items, several per line possible.
        int quotes = 0;
        int quote_content_column = 0;
        bool any_marker = false;
        bool list_marker = false;
        bool opened_item = false;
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
            if (quotes + static_cast<int>(list_depth_) >= MAX_BLOCK_NESTING) {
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
            opened_item = true;
            if (code_follows) break;
        }
        if (!any_marker && previous_blank_) pop_items_beyond(column);
        const int item_column = list_depth_ > 0 ? item_content_columns_[list_depth_ - 1] : 0;
        const int content_column = std::max(item_column, quote_content_column);
        previous_blank_ = false;
        if (i == end) {  // blank inside its containers
            paragraph_open_ = false;
            end_paragraph();
            return;
        }
        if (!capped && column >= content_column + 4 && (!paragraph_open_ || opened_item)) {
            note_code_line(begin, end);  // indented code
            paragraph_open_ = false;
            end_paragraph();
            return;
        }
        if (!capped && column <= content_column + 3 && !in_html_until_blank_ &&
            html_end_marker_.empty()) {
            if (const size_t length = fence_length(i, end)) {
                // A fence closes the items it isn't indented into.
                if (!any_marker) pop_items_beyond(column);
                fence_char_ = md_[i];
                fence_length_ = length;
                fence_quotes_ = quotes;
                fence_item_column_ = list_depth_ > 0 ? item_content_columns_[list_depth_ - 1] : 0;
                fence_content_column_ = std::max(fence_item_column_, quote_content_column);
                paragraph_open_ = false;
                end_paragraph();
                return;
            }
        }
        if (!any_marker && indent <= 3 && list_depth_ == 0) track_html_block(i, end);
        const bool heading = md_[i] == '#';
        if (new_item || heading) images_in_paragraph_ = 0;
        paragraph_open_ = !heading && !is_thematic_break(i, end);
        if (capped) in_table_ = false;  // the rest of the line is paragraph text
        if (!capped) {
            scan_footnote_definition(i, end);
            scan_table_line(begin, i, end, quotes, list_marker, after_blank);
        }
        const size_t first_span = code_spans_.empty() ? 0 : code_spans_.size() - 1;
        if (line_marks_) {
            mark_code_spans(i, end);
            limit_image_openers(i, end, first_span);
            escape_open_footnote_labels(i, end, first_span);
        }
        // Later only the global pass over footnote references needs them.
        code_spans_.erase(std::remove_if(code_spans_.begin() + static_cast<ptrdiff_t>(first_span),
                                         code_spans_.end(),
                                         [&](const ByteRange& span) {
                                             return span.end <= end && !holds_footnote_opener(span);
                                         }),
                          code_spans_.end());
    }

    bool holds_footnote_opener(ByteRange range) const {
        return md_.substr(range.begin, range.end - range.begin).find("[^") !=
               std::string_view::npos;
    }

    // A line of a code block, for the pass over footnote references.
    void note_code_line(size_t begin, size_t end) {
        if (line_marks_ && holds_footnote_opener({begin, end})) code_spans_.push_back({begin, end});
    }

    // Inline code on the line, also where a span opened on an earlier line runs on.
    void mark_code_spans(size_t i, size_t end) {
        if (!code_spans_.empty() && code_spans_.back().end > i) {
            if (code_spans_.back().end >= end) return;
            i = code_spans_.back().end;
        }
        span_finder_.find(i, end, in_table_, code_spans_);
    }

    // Whether `at` is inside code; `span` is the first span that may hold it and
    // moves on with `at`, which never moves back.
    bool in_code(size_t at, size_t& span) const {
        while (span < code_spans_.size() && code_spans_[span].end <= at) ++span;
        return span < code_spans_.size() && code_spans_[span].begin <= at;
    }

    // Whether the line still belongs to the fence of a block quote or list item
    // (skipped if so): its quote markers all there, its text indented into the item.
    bool continues_nested_fence(size_t begin, size_t end) {
        size_t i = begin;
        int column = 0;
        auto skip_spaces = [&] {
            while (i < end && is_space_or_tab(md_[i])) column = advance_column(column, md_[i++]);
        };
        for (int quote = 0; quote < fence_quotes_; ++quote) {
            const int before = column;
            skip_spaces();
            if (i == end || md_[i] != '>' || column - before > 3 + fence_item_column_) return false;
            column = advance_column(column, md_[i++]);
            if (i < end && md_[i] == ' ') column = advance_column(column, md_[i++]);
        }
        skip_spaces();
        previous_blank_ = false;
        if (i == end) return true;
        if (column < fence_item_column_) return false;
        if (closes_fence(i, end, column - fence_content_column_)) {
            fence_length_ = 0;
        } else {
            note_code_line(begin, end);
        }
        return true;
    }

    // cmark-gfm drops the label of a footnote opener "[^" whose closing "]" isn't on
    // the same line (and can cut a multi-byte character in half doing so); escaped,
    // the opener shows as the same text. One pass: brackets nest and backslashes
    // escape as in link text.
    void escape_open_footnote_labels(size_t i, size_t end, size_t span) {
        if (md_.substr(i, end - i).find("[^") == std::string_view::npos) return;
        std::vector<size_t> open_brackets;  // offsets; footnote openers are "[^"
        for (size_t k = i; k < end; ++k) {
            if (in_code(k, span)) {
                k = code_spans_[span].end - 1;  // the brackets of code are its text
            } else if (md_[k] == '\\') {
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
    void limit_image_openers(size_t i, size_t end, size_t span) {
        const std::string_view line = md_.substr(0, end);
        for (size_t at = line.find("![", i); at != std::string_view::npos;
             at = line.find("![", at + 2)) {
            if ((at > 0 && md_[at - 1] == '\\') || in_code(at, span)) continue;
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

    void escape_pipes(size_t i, size_t end) {
        for (; i < end; ++i) {
            if (is_unescaped_pipe(md_, i)) insert(i, '\\');
        }
    }

    void scan_table_line(size_t begin, size_t i, size_t end, int quotes, bool list_marker,
                         bool after_blank) {
        if (in_table_) {
            if (list_marker || quotes != table_quotes_ || starts_other_block(md_, i, end)) {
                in_table_ = false;
            } else {
                images_in_paragraph_ = 0;  // each cell is parsed on its own
                if (row_cells(md_, i, end) > MAX_TABLE_COLUMNS) escape_pipes(i, end);
                table_cells_ += table_columns_;
                if (table_cells_ > MAX_PARSED_TABLE_CELLS) {
                    insert(begin, '\n');  // a blank line ends the table before this row
                    in_table_ = false;
                }
                return;
            }
        }
        if (after_blank) return;  // a delimiter row needs a header line above it
        const size_t columns = delimiter_row_columns(md_, i, end);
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
        size_t span = 0;
        for (size_t at = md_.find("[^"); at != std::string_view::npos;
             at = md_.find("[^", at + 2)) {
            if (!in_code(at, span) && !reference_label(at).empty()) ++candidates;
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
        span = 0;
        for (size_t at = md_.find("[^"); at != std::string_view::npos;
             at = md_.find("[^", at + 2)) {
            if (in_code(at, span)) continue;
            const std::string_view label = reference_label(at);
            if (label.empty() || !std::binary_search(labels.begin(), labels.end(), label, less)) {
                continue;
            }
            if (++references > MAX_FOOTNOTE_REFERENCES) insert(at, '\\');
        }
    }

    std::string_view md_;
    const SourceLines& lines_;
    bool line_marks_ = true;  // whether the current line may hold what the inline bounds look for
    std::vector<Insertion> insertions_;
    bool previous_blank_ = true;

    // Content columns of the list items the current line may be inside.
    std::array<int, MAX_BLOCK_NESTING> item_content_columns_{};
    size_t list_depth_ = 0;

    char fence_char_ = 0;
    size_t fence_length_ = 0;  // 0 outside a fence
    // Where the fence stands: inside this many block quotes and in the item whose
    // content starts at this column (0: none), its own text from the other column.
    int fence_quotes_ = 0;
    int fence_item_column_ = 0;
    int fence_content_column_ = 0;
    bool paragraph_open_ = false;  // whether the last line may continue in the next

    CodeSpanFinder span_finder_{md_};
    // Inline code and lines of code blocks, in order: those of the current line,
    // and those that hold a footnote opener.
    std::vector<ByteRange> code_spans_;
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
    return defuse_input(md, plan_parse(md).lines);
}

std::optional<std::string> defuse_input(std::string_view md, const SourceLines& lines) {
    const std::vector<Insertion> insertions = InputScanner(md, lines).scan();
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

}  // namespace folvane::renderer
