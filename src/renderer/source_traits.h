#pragma once

// What the text shows at little cost about the page to come, found in the same
// pass as the parse limit: the guards on the parsed tree look only where the text
// says a bound may be passed.

#include <cstddef>
#include <string_view>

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

// What cmark-gfm is given of a text (as defuse_input leaves it), and the traits of that.
struct ParsePlan {
    size_t parsed_size = 0;  // parse_limit
    SourceTraits traits;     // of the parsed bytes
};

ParsePlan plan_parse(std::string_view text);

}  // namespace folvane::renderer
