#pragma once

// YAML front matter: a first line "---" and a closing "---" or "..." line. It
// is not Markdown, so it is taken off before parsing and shown at the top of
// the page as a table of its top-level keys and values, never as a heading.

#include <string>
#include <string_view>

namespace folvane::renderer {

// Past these the block is not taken for front matter and parses as Markdown.
constexpr size_t MAX_FRONT_MATTER_BYTES = 64 * 1024;
constexpr size_t MAX_FRONT_MATTER_KEYS = 200;

struct FrontMatter {
    std::string table_html;     // empty without front matter, or when it holds nothing
    std::string_view markdown;  // the document after it
};

FrontMatter take_front_matter(std::string_view document);

}  // namespace folvane::renderer
