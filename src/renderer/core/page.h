#pragma once

// The page around the rendered body: the shipped stylesheet and the document frame.

#include <string>
#include <string_view>

namespace folvane::renderer {

// Read on every call, so edits to the stylesheet show at the next rendering;
// empty when it is missing or unusable.
std::string _load_css();

// With `append_body`, the body is written into the page by it rather than copied: a long
// body is copied once.
std::string build_page(std::string_view css, std::string_view body,
                       void (*append_body)(std::string&, std::string_view) = nullptr);

// Whether the page is well-formed UTF-8, as first_invalid_utf8 finds, for most pages at a
// fraction of its cost.
bool is_valid_utf8_page(std::string_view page);

}  // namespace folvane::renderer
