#include "node_allowance.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "guard_text.h"
#include "raw_html_bounds.h"
#include "render_guards.h"

namespace folvane::renderer::guards {
namespace {

// The byte where 1-based `line` starts, with line ends as cmark-gfm counts them.
size_t line_start(std::string_view text, int line) {
    size_t offset = 0;
    for (int current = 1; current < line; ++current) {
        const size_t end = line_end(text, offset);
        if (end == text.size()) return text.size();
        offset = end + 1;
        if (text[end] == '\r' && offset < text.size() && text[offset] == '\n') ++offset;
    }
    return offset;
}

// Source text the way Qt imports and lays it out fastest, white space kept, in the code font:
// it is source, and Qt lays a monospaced face out a fifth faster.
std::string source_as_page_text(std::string_view source, SourceBudget& budget,
                                bool may_hold_long_words) {
    while (!source.empty() && (source.back() == '\n' || source.back() == '\r'))
        source.remove_suffix(1);
    std::string broken;
    if (may_hold_long_words && longest_word(source) > MAX_WORD_LENGTH)
        source = broken = break_long_words(source);
    constexpr std::string_view FONT =
        "font-family: 'Cascadia Mono', Consolas, 'DejaVu Sans Mono', monospace\">";
    const std::string unwrapped = "<p style=\"white-space: pre; " + std::string(FONT);
    const bool wrapped = budget.wrapped_bytes_left > 0;
    std::string html =
        wrapped ? "<p style=\"white-space: pre-wrap; " + std::string(FONT) : unwrapped;
    html.reserve(source.size() + source.size() / 4 + 64);
    append_source_lines(source, html, budget, wrapped ? "</p>\n" + unwrapped : std::string());
    html += "</p>";
    return html;
}

}  // namespace

// What a node costs Qt's import, in plain nodes. With the page's stylesheet a
// heading or a paragraph costs Qt tens of microseconds (a page of one-letter
// paragraphs: 45 each); a code block is a block of its own inside another; a
// list item is a block of a list; an image is looked up and drawn; raw HTML
// costs what its tags do.
size_t weight_of_text_block(cmark_node* node, cmark_node_type type) {
    if (type == CMARK_NODE_PARAGRAPH) {
        // A tight list's paragraphs are no blocks of their own on the page.
        cmark_node* item = cmark_node_parent(node);
        const bool bare = cmark_node_get_type(item) == CMARK_NODE_ITEM &&
                          cmark_node_get_list_tight(cmark_node_parent(item)) != 0;
        return bare ? 1 : PARAGRAPH_WEIGHT;
    }
    const char* literal = cmark_node_get_literal(node);
    return std::max<size_t>(1, raw_html_weight(literal != nullptr ? literal : ""));
}

cmark_node* first_node_past_allowance(cmark_node* document, size_t allowance) {
    AllowanceMeter meter(allowance);
    for (cmark_node* node = cmark_node_first_child(document); node != nullptr;) {
        if (meter.passes_with(node, cmark_node_get_type(node))) return node;
        if (cmark_node* child = cmark_node_first_child(node)) {
            node = child;
            continue;
        }
        while (node != document && cmark_node_next(node) == nullptr) node = cmark_node_parent(node);
        node = node == document ? nullptr : cmark_node_next(node);
    }
    return nullptr;
}

cmark_node* block_past_allowance(cmark_node* document, cmark_node* first_node_past) {
    std::vector<cmark_node*> path;  // from `first_node_past` up to a top-level block
    for (cmark_node* node = first_node_past; node != document; node = cmark_node_parent(node))
        path.push_back(node);
    // Lists and block quotes are looked into, down to a list item: a list or a quote that
    // isn't itself past the allowance holds the block that is.
    for (size_t level = path.size(); level-- > 1;) {
        const cmark_node_type type = cmark_node_get_type(path[level]);
        const auto depth = static_cast<int>(path.size() - 1 - level);
        if ((type != CMARK_NODE_LIST && type != CMARK_NODE_BLOCK_QUOTE) ||
            depth >= MAX_BLOCK_NESTING) {
            return path[level];
        }
    }
    return first_node_past;
}

TailCut show_tail_as_source(cmark_node* document, std::string_view source, size_t parsed_size,
                            cmark_node* first, SourceBudget& budget, bool may_hold_long_words) {
    if (first != nullptr && cmark_node_get_start_line(first) < 1) first = nullptr;
    if (first == nullptr && parsed_size >= source.size()) return TailCut::none;

    const size_t tail_start = first != nullptr ? line_start(source.substr(0, parsed_size),
                                                            cmark_node_get_start_line(first))
                                               : parsed_size;
    cmark_node* text = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
    cmark_node_set_on_enter(
        text, source_as_page_text(source.substr(tail_start), budget, may_hold_long_words).c_str());
    if (first == nullptr) {
        cmark_node* footnotes = cmark_node_first_child(document);
        while (footnotes != nullptr &&
               cmark_node_get_type(footnotes) != CMARK_NODE_FOOTNOTE_DEFINITION) {
            footnotes = cmark_node_next(footnotes);
        }
        if (footnotes != nullptr) {
            cmark_node_insert_before(footnotes, text);
        } else {
            cmark_node_append_child(document, text);
        }
        return TailCut::appended;
    }

    cmark_node* top = first;
    while (cmark_node_parent(top) != document) top = cmark_node_parent(top);
    if (top == first) {
        cmark_node_insert_before(first, text);
    } else {
        cmark_node_insert_after(top, text);
    }
    // The cut block, whatever follows it in its containers, and the containers
    // it leaves empty.
    cmark_node* container = cmark_node_parent(first);
    for (cmark_node* level_first = first;;) {
        for (cmark_node *node = level_first, *next = nullptr; node != nullptr; node = next) {
            next = cmark_node_next(node);
            if (node != text && cmark_node_get_type(node) != CMARK_NODE_FOOTNOTE_DEFINITION)
                cmark_node_free(node);
        }
        if (container == document) break;
        cmark_node* outer = cmark_node_parent(container);
        level_first = cmark_node_next(container);
        if (cmark_node_first_child(container) == nullptr) cmark_node_free(container);
        container = outer;
    }
    return TailCut::cut;
}

}  // namespace folvane::renderer::guards
