#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace folvane::renderer::guards {

struct ByteRange {
    size_t begin;
    size_t end;
};

// Inline code spans found the way cmark-gfm finds them, so that the input guards
// leave their text alone. A span may run over the lines of its paragraph; where
// the paragraph ends is guessed from the lines' first characters, stopping at any
// line that might start a block, so a span is never taken to reach further than
// cmark-gfm would let it.
class CodeSpanFinder {
public:
    explicit CodeSpanFinder(std::string_view md) : md_(md) {}

    // Appends the spans that open in [from, end), the rest of a line of paragraph
    // text, to `spans`. With `line_only` (a table row) a span must close on the line.
    void find(size_t from, size_t end, bool line_only, std::vector<ByteRange>& spans);

private:
    size_t run_length(size_t at) const;
    size_t next_line(size_t line_end) const;
    size_t line_end(size_t begin) const;
    bool may_leave_paragraph(size_t begin) const;
    bool opens_footnote_definition(size_t at) const;
    bool is_delimiter_row_like(size_t begin) const;
    // Where the paragraph text that continues the line ending at `end` stops.
    size_t paragraph_end(size_t end);
    // The start of a closing run of exactly `length` backticks from `from` on, or npos.
    size_t closing_run(size_t from, size_t length, size_t limit);

    std::string_view md_;
    // A search that found no closing run covered [searched_from_, searched_to_), and
    // saw the runs of these lengths there, each last at the offset it maps to.
    size_t searched_from_ = 0;
    size_t searched_to_ = 0;
    std::unordered_map<size_t, size_t> last_run_;
    // The lines ending in [paragraph_from_, paragraph_to_) all continue to paragraph_to_.
    size_t paragraph_from_ = 0;
    size_t paragraph_to_ = 0;
};

}  // namespace folvane::renderer::guards
