#pragma once

// The one way the rewrites and the highlighter put text into the page. The rules keep
// each caller's page as it has always been: where quotes matter, and what text is HTML
// already.

#include <string>
#include <string_view>

namespace folvane::renderer {

struct EscapeRules {
    bool quotes = false;         // " as &quot;, as an attribute value needs
    bool keep_entities = false;  // & as it is: the text is HTML already, entities and all
    bool keep_greater = false;   // > as it is, where a page has always shown it bare
};

// Appends `text` with <, & and > escaped as `rules` say. NUL always becomes U+FFFD: it
// can't pass the C strings of cmark-gfm's custom nodes, and cmark-gfm replaces it so
// in the text it parses.
void append_escaped_html(std::string& out, std::string_view text, EscapeRules rules = {});

}  // namespace folvane::renderer
