#pragma once

#include <string>
#include <string_view>

namespace folvane::highlight {

// Colours one fenced code block. `language` is the first word of the fence's
// info string. Returns an HTML fragment (the contents of a <code> element):
// escaped text with <span style="color:#rrggbb"> runs for coloured tokens.
// An absent or unknown language, or any failure of the highlighter, gives the
// escaped plain text. Not thread-safe: the highlighter's language cache is
// process-wide and the program calls this from the GUI thread only.
std::string code_to_html(std::string_view code, std::string_view language);

}  // namespace folvane::highlight
