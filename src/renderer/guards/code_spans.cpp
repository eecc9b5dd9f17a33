#include "code_spans.h"

#include <algorithm>

#include "guard_text.h"

namespace folvane::renderer::guards {
namespace {

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

size_t CodeSpanFinder::run_length(size_t at) const {
    size_t length = 0;
    while (at + length < md_.size() && md_[at + length] == '`') ++length;
    return length;
}

size_t CodeSpanFinder::next_line(size_t line_end) const {
    return line_end + (md_.compare(line_end, 2, "\r\n") == 0 ? 2 : 1);
}

size_t CodeSpanFinder::line_end(size_t begin) const {
    return guards::line_end(md_, begin);
}

// "[^label]:", the label of any bytes but spaces, tabs, line ends and "]".
bool CodeSpanFinder::opens_footnote_definition(size_t at) const {
    if (md_.compare(at, 2, "[^") != 0) return false;
    const size_t close = md_.find_first_of(std::string_view("] \t\r\n\0", 6), at + 2);
    return close != std::string_view::npos && close > at + 2 && md_.compare(close, 2, "]:") == 0;
}

// Blank lines, block starts and setext underlines.
bool CodeSpanFinder::may_leave_paragraph(size_t begin) const {
    size_t i = begin;
    while (i < md_.size() && is_space_or_tab(md_[i])) ++i;
    if (i == md_.size() || is_line_end(md_[i])) return true;
    const char c = md_[i];
    if (std::string_view("#>-+*=_|<:").find(c) != std::string_view::npos) return true;
    // Of the lines opening with a bracket only a footnote definition starts a block: a link
    // reference definition can't interrupt a paragraph.
    if (c == '[') return opens_footnote_definition(i);
    if ((c == '`' || c == '~') && i + 2 < md_.size() && md_[i + 1] == c && md_[i + 2] == c)
        return true;
    size_t digits = 0;
    while (i + digits < md_.size() && is_ascii_digit(md_[i + digits])) ++digits;
    return digits > 0 && i + digits < md_.size() &&
           (md_[i + digits] == '.' || md_[i + digits] == ')');
}

bool CodeSpanFinder::is_delimiter_row_like(size_t begin) const {
    const size_t end = line_end(begin);
    const std::string_view line = md_.substr(begin, end - begin);
    return line.find('-') != std::string_view::npos &&
           line.find_first_not_of("|-: \t") == std::string_view::npos;
}

size_t CodeSpanFinder::paragraph_end(size_t end) {
    // Every line of a paragraph has the same end; walking it once keeps this linear.
    if (end >= paragraph_from_ && end < paragraph_to_) return paragraph_to_;
    paragraph_from_ = end;
    while (end < md_.size()) {
        const size_t begin = next_line(end);
        if (begin >= md_.size() || may_leave_paragraph(begin)) break;
        const size_t next_end = line_end(begin);
        // A line followed by a delimiter row is a table's header.
        if (next_end < md_.size() && is_delimiter_row_like(next_line(next_end))) break;
        end = next_end;
    }
    paragraph_to_ = end;
    return end;
}

size_t CodeSpanFinder::closing_run(size_t from, size_t length, size_t limit) {
    const bool searched = from >= searched_from_ && from < searched_to_ && limit <= searched_to_;
    if (searched) {
        const auto last = last_run_.find(length);
        if (last == last_run_.end() || last->second < from) return std::string_view::npos;
    }
    std::unordered_map<size_t, size_t> seen;
    const std::string_view text = md_.substr(0, limit);
    for (size_t at = text.find('`', from); at != std::string_view::npos;) {
        const size_t run = run_length(at);
        if (run == length) return at;
        seen[run] = at;
        at = text.find('`', at + run);
    }
    if (!searched) {
        searched_from_ = from;
        searched_to_ = limit;
        last_run_ = std::move(seen);
    }
    return std::string_view::npos;
}

void CodeSpanFinder::find(size_t from, size_t end, bool line_only, std::vector<ByteRange>& spans) {
    size_t limit = std::string_view::npos;  // found when a span needs it
    const std::string_view line = md_.substr(0, end);
    for (size_t at = line.find('`', from); at != std::string_view::npos;) {
        const size_t length = run_length(at);
        // An escaped backtick is literal; the rest of its run may still open a span.
        if (at > 0 && md_[at - 1] == '\\') {
            at = line.find('`', at + 1);
            continue;
        }
        size_t close = closing_run(at + length, length, end);
        if (close == std::string_view::npos && !line_only) {
            if (limit == std::string_view::npos) limit = paragraph_end(end);
            if (limit > end) close = closing_run(at + length, length, limit);
        }
        if (close == std::string_view::npos) {
            at = line.find('`', at + length);
            continue;
        }
        spans.push_back({at, close + length});
        at = line.find('`', close + length);
    }
}

}  // namespace folvane::renderer::guards
