#include "alerts.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace folvane::renderer {
namespace {

struct AlertKind {
    std::string_view marker;  // between "[!" and "]", upper case
    const char* open;         // the box and its title line
};

// The boxes are styled in place rather than by the stylesheet: Qt tries each stylesheet rule
// that names td or p on every cell and paragraph of the page, which made its import of a
// page several percent slower for these few boxes.
// The symbols are in DejaVu Sans and Segoe UI Symbol, so no platform draws a missing glyph.
constexpr std::array<AlertKind, 5> KINDS = {{
    {"NOTE",
     "<table class=\"alert-note\" style=\"border-style: none; margin-bottom: 16px\" width=\"100%\" "
     "cellspacing=\"0\" "
     "cellpadding=\"0\"><tr>"
     "<td class=\"alert-note\" style=\"border-style: none; border-width: 0px; padding: 0px 16px; "
     "border-left: 4px solid #0969da\">"
     "<p class=\"alert-note\" style=\"font-weight: 600; margin-bottom: 8px; color: "
     "#0969da\">\u2139\u00a0Note</p>"},
    {"TIP",
     "<table class=\"alert-tip\" style=\"border-style: none; margin-bottom: 16px\" width=\"100%\" "
     "cellspacing=\"0\" "
     "cellpadding=\"0\"><tr>"
     "<td class=\"alert-tip\" style=\"border-style: none; border-width: 0px; padding: 0px 16px; "
     "border-left: 4px solid #1a7f37\">"
     "<p class=\"alert-tip\" style=\"font-weight: 600; margin-bottom: 8px; color: "
     "#1a7f37\">\u2600\u00a0Tip</p>"},
    {"IMPORTANT",
     "<table class=\"alert-important\" style=\"border-style: none; margin-bottom: 16px\" "
     "width=\"100%\" cellspacing=\"0\" "
     "cellpadding=\"0\"><tr>"
     "<td class=\"alert-important\" style=\"border-style: none; border-width: 0px; padding: 0px "
     "16px; border-left: 4px solid #8250df\">"
     "<p class=\"alert-important\" style=\"font-weight: 600; margin-bottom: 8px; color: "
     "#8250df\">\u203c\u00a0Important</p>"},
    {"WARNING",
     "<table class=\"alert-warning\" style=\"border-style: none; margin-bottom: 16px\" "
     "width=\"100%\" cellspacing=\"0\" "
     "cellpadding=\"0\"><tr>"
     "<td class=\"alert-warning\" style=\"border-style: none; border-width: 0px; padding: 0px "
     "16px; border-left: 4px solid #9a6700\">"
     "<p class=\"alert-warning\" style=\"font-weight: 600; margin-bottom: 8px; color: "
     "#9a6700\">\u26a0\u00a0Warning</p>"},
    {"CAUTION",
     "<table class=\"alert-caution\" style=\"border-style: none; margin-bottom: 16px\" "
     "width=\"100%\" cellspacing=\"0\" "
     "cellpadding=\"0\"><tr>"
     "<td class=\"alert-caution\" style=\"border-style: none; border-width: 0px; padding: 0px "
     "16px; border-left: 4px solid #d1242f\">"
     "<p class=\"alert-caution\" style=\"font-weight: 600; margin-bottom: 8px; color: "
     "#d1242f\">\u2298\u00a0Caution</p>"},
}};

bool is_line_end(cmark_node* node) {
    if (node == nullptr) return true;
    const cmark_node_type type = cmark_node_get_type(node);
    return type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK;
}

const AlertKind* kind_named(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.starts_with("[!") || !line.ends_with(']')) return nullptr;
    const std::string_view name = line.substr(2, line.size() - 3);
    for (const AlertKind& kind : KINDS) {
        if (name.size() != kind.marker.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            same = std::toupper(static_cast<unsigned char>(name[i])) == kind.marker[i];
        }
        if (same) return &kind;
    }
    return nullptr;
}

// The marker line is the quote's first paragraph's text up to its first line end;
// cmark-gfm may have split it into several text nodes at the brackets.
const AlertKind* alert_kind(cmark_node* quote, cmark_node*& paragraph, cmark_node*& line_end) {
    paragraph = cmark_node_first_child(quote);
    if (paragraph == nullptr || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH) {
        return nullptr;
    }
    std::string line;
    cmark_node* node = cmark_node_first_child(paragraph);
    for (; node != nullptr && cmark_node_get_type(node) == CMARK_NODE_TEXT;
         node = cmark_node_next(node)) {
        if (const char* literal = cmark_node_get_literal(node)) line += literal;
        if (line.size() > 16) return nullptr;
    }
    if (!is_line_end(node)) return nullptr;
    line_end = node;
    return kind_named(line);
}

void show_alert(cmark_node* quote, const AlertKind& kind, cmark_node* paragraph,
                cmark_node* line_end, TreeEdits& edits) {
    cmark_node* const stop = line_end != nullptr ? cmark_node_next(line_end) : nullptr;
    for (cmark_node* node = cmark_node_first_child(paragraph); node != stop;) {
        cmark_node* const next = cmark_node_next(node);
        edits.remove(node);
        node = next;
    }
    if (cmark_node_first_child(paragraph) == nullptr) edits.remove(paragraph);
    edits.replace_with_custom(quote, CMARK_NODE_CUSTOM_BLOCK, kind.open, "</td></tr></table>");
}

}  // namespace

std::vector<BlockQuote> show_alerts(std::span<const BlockQuote> block_quotes, BoxBudget& budget,
                                    TreeEdits& edits) {
    std::vector<BlockQuote> ordinary;
    ordinary.reserve(block_quotes.size());
    for (const BlockQuote& quote : block_quotes) {
        cmark_node* paragraph = nullptr;
        cmark_node* line_end = nullptr;
        // GitHub takes alerts at the top level of the document only.
        const AlertKind* kind =
            cmark_node_get_type(cmark_node_parent(quote.node)) == CMARK_NODE_DOCUMENT
                ? alert_kind(quote.node, paragraph, line_end)
                : nullptr;
        if (kind != nullptr && budget.take(quote.node)) {
            show_alert(quote.node, *kind, paragraph, line_end, edits);
        } else {
            ordinary.push_back(quote);
        }
    }
    return ordinary;
}

}  // namespace folvane::renderer
