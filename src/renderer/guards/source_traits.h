#pragma once

// What the text shows at little cost about the page to come, found in the same
// pass as the parse limit: the guards on the parsed tree look only where the text
// says a bound may be passed.

#include <cstddef>
#include <string_view>
#include <vector>

namespace folvane::renderer {

// Whether a word may pass MAX_WORD_LENGTH, and whether raw HTML may pass any of its
// bounds. A document of neither kind needs no look at inline content at all.
struct SourceTraits {
    bool long_word = false;
    bool much_raw_html = false;
    bool unknown_tags = false;  // a tag that names no HTML element
    bool deep_inlines = false;  // enough delimiters in one paragraph to nest past the bound
    bool long_blocks = false;   // a run of lines without a blank one may hold a long paragraph

    friend bool operator==(const SourceTraits&, const SourceTraits&) = default;
};

SourceTraits source_traits(std::string_view source);

// The lines of a text as cmark-gfm counts them (numbered from 1, as its source
// positions are), and what a block on them may hold once parsed: the page rewrites
// read a node's text only where its lines say it may matter.
class SourceLines {
public:
    SourceLines() = default;
    explicit SourceLines(std::string_view text) : text_(text) {}

    // Bytes of lines `first` to `last`, their line ends included; as many as could be
    // for lines that aren't known.
    size_t bytes(int first, int last) const;
    // Whether the text of a block on lines `first` to `last` may hold an emoji shortcode's
    // shape (emoji.h); so it may for lines that aren't known.
    bool may_hold_shortcode(int first, int last) const;

    // The lines in order, as [begin, next line's begin); `marks` is false for a line
    // that holds no backtick and no "[" or "!", so no inline markup the input guards
    // look at; and while no paragraph can hold image openers past their bound, for the lines
    // between two blank lines that hold no footnote opener ("[^"): there the marks start
    // nothing the input guards bound (code spans matter only around footnote openers, and no
    // code span runs on past a blank line).
    size_t count() const { return starts_.size() - 1; }
    size_t begin_of(size_t index) const { return starts_[index]; }
    bool may_hold_marks(size_t index) const { return (marks_[index] & 5) == 1; }

    // `shortcode`: whether the line may hold an emoji shortcode.
    void end_line(size_t next_line_start, bool marks = true, bool shortcode = true) {
        starts_.push_back(next_line_start);
        marks_.push_back(static_cast<unsigned char>((marks ? 1 : 0) | (shortcode ? 2 : 0)));
    }
    // The lines from `first` on, to the last ended, start nothing with their marks; or all
    // lines start with them what their marks say.
    void drop_marks_from(size_t first);
    void keep_marks();
    void reserve(size_t lines) {
        starts_.reserve(lines + 1);
        marks_.reserve(lines);
    }

private:
    // Null for lines that aren't known.
    std::string_view text_of(int first, int last) const;

    std::string_view text_;
    std::vector<size_t> starts_{0};  // where each line starts, then where the text ends
    // One per line: bit 0 whether it may hold marks, bit 1 whether it may hold a shortcode,
    // bit 2 whether its marks start nothing.
    std::vector<unsigned char> marks_;
};

// What cmark-gfm is given of a text (as defuse_input leaves it), and the traits of that.
struct ParsePlan {
    size_t parsed_size = 0;     // parse_limit
    SourceTraits traits;        // of the parsed bytes
    SourceLines lines;          // of the whole text
    size_t parse_estimate = 0;  // of the whole text, as parse_limit counts
};

ParsePlan plan_parse(std::string_view text);

}  // namespace folvane::renderer
