/*
 * Turns code into HTML text by escaping &, < and >; the language has no effect on the result.
 * Quotes stay as they are, so the output suits element content, not attribute values.
 */
#include "highlight.h"

namespace folvane::highlight {

void append_escaped(std::string& out, std::string_view text) {
    size_t plain_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            default:
                continue;
        }
        // Flushes the plain run before the entity: a<b appends a, then &lt;, and the last append
        // adds b.
        out.append(text, plain_start, i - plain_start);
        out += entity;
        plain_start = i + 1;
    }
    out.append(text, plain_start, text.size() - plain_start);
}

void append_code_html(std::string& out, std::string_view code, std::string_view) {
    append_escaped(out, code);
}

std::string code_to_html(std::string_view code, std::string_view language) {
    std::string html;
    html.reserve(code.size() + code.size() / 4);
    append_code_html(html, code, language);
    return html;
}

}  // namespace folvane::highlight
