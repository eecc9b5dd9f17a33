#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace folvane::highlight {

// Colours one fenced code block. `language` is the first word of the fence's
// info string. Appends to `out` an HTML fragment (the contents of a <code>
// element): escaped text with <font color="#rrggbb"> runs for coloured
// tokens. An absent or unknown language, or any failure of the highlighter,
// gives the escaped plain text; nothing is thrown. A console transcript
// (`console`, `shellsession`, `sh-session`, `shell-session`) colours its
// prompts and the commands after them; its output lines stay plain text, as
// does a line too long to colour in reasonable time.
//
// Safe on several threads at once: each thread keeps its own loaded definitions,
// and source-highlight, which crashes when definitions load concurrently, loads
// one at a time.
void append_code_html(std::string& out, std::string_view code, std::string_view language);

// The same, returning the fragment.
std::string code_to_html(std::string_view code, std::string_view language);

// Every colour the highlighting writes, as "#rrggbb", for the window's dark counterparts.
std::vector<std::string_view> theme_colours();

}  // namespace folvane::highlight
