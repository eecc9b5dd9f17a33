#include "raw_html_text.h"

namespace folvane::renderer {
namespace {

// As in HTML: a tag, end tag, comment or declaration opens with "<" and one of these.
bool starts_tag(char next) {
    return (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' ||
           next == '!' || next == '?';
}

}  // namespace

std::optional<std::string> escape_stray_angles(std::string_view html) {
    std::optional<std::string> escaped;
    size_t copied = 0;
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (at + 1 < html.size() && starts_tag(html[at + 1])) continue;
        if (!escaped) escaped.emplace().reserve(html.size() + 16);
        escaped->append(html.substr(copied, at - copied)).append("&lt;");
        copied = at + 1;
    }
    if (escaped) escaped->append(html.substr(copied));
    return escaped;
}

void escape_stray_angles(std::span<cmark_node* const> raw_html) {
    for (cmark_node* node : raw_html) {
        // Inline HTML is a whole tag by cmark-gfm's own rules; only blocks hold text.
        if (cmark_node_get_type(node) != CMARK_NODE_HTML_BLOCK) continue;
        const char* literal = cmark_node_get_literal(node);
        if (literal == nullptr) continue;
        if (const std::optional<std::string> escaped = escape_stray_angles(literal)) {
            cmark_node_set_literal(node, escaped->c_str());
        }
    }
}

}  // namespace folvane::renderer
