// The guards between cmark-gfm's tree and Qt's HTML import: one walk over the
// parsed tree finds what is beyond a bound, then the tree changes.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "details.h"
#include "document_nodes.h"
#include "guard_text.h"
#include "list_items.h"
#include "long_text.h"
#include "node_allowance.h"
#include "page_height.h"
#include "raw_html_bounds.h"
#include "render_guards.h"

namespace folvane::renderer {
namespace {

using namespace guards;

bool has_type_string(cmark_node* node, const char* type) {
    return std::strcmp(cmark_node_get_type_string(node), type) == 0;
}

void move_children_before(cmark_node* from, cmark_node* anchor) {
    while (cmark_node* child = cmark_node_first_child(from))
        cmark_node_insert_before(anchor, child);
}

// A row's text as a reader sees it, for rows shown as text: markup dropped,
// literal text and code kept.
void append_cell_text(cmark_node* node, std::string& out) {
    for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
         child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_CODE:
            case CMARK_NODE_HTML_INLINE:
                if (const char* literal = cmark_node_get_literal(child)) out += literal;
                break;
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK:
                out += ' ';
                break;
            default:
                append_cell_text(child, out);
        }
    }
}

// One walk finds what is beyond a bound, weighs the nodes for the node allowance,
// measures paragraphs and indexes the tree for the page rewrites; the changes follow
// once the walk is done, so it never sees a changed tree.
class PageBounds {
public:
    PageBounds(cmark_node* document, std::string_view source, size_t parsed_size,
               SourceTraits traits, const SourceLines* lines, size_t parse_estimate)
        : document_(document),
          source_(source),
          parsed_size_(parsed_size),
          traits_(traits),
          lines_(lines),
          parse_estimate_(parse_estimate),
          table_extension_(cmark_find_syntax_extension("table")) {}

    bool apply(DocumentNodes& nodes) {
        NodeIndexer indexer(lines_);
        LongParagraphs paragraphs(lines_);
        const size_t allowance = page_node_allowance(source_.size());
        // Where the page likely passes the allowance, a first walk only weighs: what a full
        // walk found past the cut would be lost. Elsewhere one walk most often does all.
        bool walked = false;
        if (cut_likely(allowance)) {
            first_node_past_ = first_node_past_allowance(document_, allowance);
        } else {
            walk(allowance, indexer, paragraphs);
            walked = first_node_past_ == nullptr;
        }
        SourceBudget plain_text;  // the tail's and bare code's, one page's
        cmark_node* cut = first_node_past_ != nullptr
                              ? block_past_allowance(document_, first_node_past_)
                              : nullptr;
        if (cmark_node* tall =
                lines_ != nullptr ? block_past_page_height(document_, *lines_) : nullptr;
            tall != nullptr &&
            (cut == nullptr || cmark_node_get_start_line(tall) < cmark_node_get_start_line(cut))) {
            cut = tall;
            walked = false;
        }
        const TailCut tail =
            show_tail_as_source(document_, source_, parsed_size_, cut, plain_text,
                                // The traits are of the parsed bytes; what follows them is unknown.
                                traits_.long_word || parsed_size_ < source_.size());
        if (!walked) {
            // Past the cut what the walk found is partly gone with the tail.
            *this = PageBounds(document_, source_, parsed_size_, traits_, lines_, parse_estimate_);
            indexer = NodeIndexer(lines_);
            paragraphs = LongParagraphs(lines_);
            walk(std::nullopt, indexer, paragraphs);
        }
        plain_text_ = plain_text;
        nodes = indexer.take();
        bool changed = tail != TailCut::none;
        // Most documents lose no node the index holds; where one does, it is built anew.
        bool index_holds =
            raw_html_.empty() && tables_.empty() && too_deep_.empty() && too_deep_inlines_.empty();
        changed = !raw_html_.empty() || !unknown_tags_.empty() || !tables_.empty() ||
                  !bare_code_.empty() || !uncoloured_code_.empty() || !too_deep_.empty() ||
                  !too_deep_inlines_.empty() || changed;
        for (cmark_node* span : too_deep_inlines_) {
            move_children_before(span, span);
            cmark_node_free(span);
        }
        for (cmark_node* code : uncoloured_code_) cmark_node_set_fence_info(code, "");
        for (cmark_node* code : bare_code_) show_code_bare(code);
        if (!bare_code_.empty()) {
            // Both lists are in document order.
            auto bare = bare_code_.begin();
            std::vector<cmark_node*> boxed;
            boxed.reserve(nodes.code_blocks.size() - bare_code_.size());
            for (cmark_node* code : nodes.code_blocks) {
                if (bare != bare_code_.end() && *bare == code) {
                    ++bare;
                } else {
                    boxed.push_back(code);
                }
            }
            nodes.code_blocks = std::move(boxed);
        }
        for (cmark_node* html : unknown_tags_) {
            const bool opened_details = cmark_node_get_type(html) == CMARK_NODE_HTML_BLOCK &&
                                        opens_details(cmark_node_get_literal(html));
            cmark_node_set_literal(html, escape_unknown_tags(cmark_node_get_literal(html)).c_str());
            if (opened_details) index_holds = false;
            if (traits_.long_blocks) paragraphs.remeasure(html);
        }
        for (cmark_node* html : raw_html_) show_html_as_text(html);
        for (const auto& [table, first_text_row] : tables_)
            show_rows_as_text(table, first_text_row);
        const size_t chunk =
            page_list_items_ > MAX_PAGE_LIST_ITEMS ? LIST_ITEMS_ON_BUSY_PAGES : MAX_LIST_ITEMS;
        for (const auto& [list, items] : long_lists_) {
            if (items <= chunk) continue;
            // The lists that continue a plain bullet list are nothing the index looks for;
            // numbered lists, task lists and lists that end in a nested list are.
            if (cmark_node_get_list_type(list) != CMARK_BULLET_LIST ||
                std::ranges::find(nodes.task_lists, list) != nodes.task_lists.end() ||
                list_ending_last_item(list) != nullptr) {
                index_holds = false;
            }
            split_list(list, chunk);
            changed = true;
        }
        for (cmark_node* container : too_deep_) unwrap(container);
        // Last, so that raw HTML shown as text counts among the words.
        bool broke_words = false;
        if (traits_.long_word) broke_words = break_long_words_in_page(document_);
        // Last of all, so that every text that has become a paragraph counts; the walk
        // measured them unless a change since made text or paragraphs.
        if (traits_.long_blocks) {
            const bool measured = raw_html_.empty() && too_deep_.empty() && !broke_words;
            if (measured ? split_paragraphs(paragraphs.found())
                         : split_long_paragraphs(document_)) {
                changed = true;
                index_holds = false;
            }
        }
        // Blocks the changes made have no lines, and their texts are read.
        if (!index_holds) nodes = index_nodes(document_, lines_);
        return changed || broke_words;
    }

private:
    // Real documents run at about 12 bytes a weighed node and those dense in markup at 6;
    // the parse estimate counts what makes nodes.
    bool cut_likely(size_t allowance) const {
        return source_.size() / 6 > allowance || parse_estimate_ > allowance;
    }

    // One walk over the whole tree. The bounds look at the blocks, and at inline content
    // only where the source says a word or raw HTML may pass a bound. With an
    // `allowance`, the walk stops at the first node whose weight passes it.
    void walk(std::optional<size_t> allowance, NodeIndexer& indexer, LongParagraphs& paragraphs) {
        const bool inline_checks = traits_.long_word || traits_.much_raw_html ||
                                   traits_.unknown_tags || traits_.deep_inlines;
        const bool measure = traits_.long_blocks;
        int depth = 0;         // block quotes and lists around the current node
        int inline_depth = 0;  // emphasis, links and the like around it
        int unseen = 0;        // nodes around it whose content the bounds don't look into
        std::optional<AllowanceMeter> meter;
        if (allowance) meter.emplace(*allowance);
        auto nests = [](cmark_node_type type) {
            return type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST;
        };
        auto is_inline = [](cmark_node_type type) {
            return (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
        };
        cmark_node* node = cmark_node_first_child(document_);
        while (node != nullptr) {
            cmark_node_type type = cmark_node_get_type(node);
            if (meter && meter->passes_with(node, type)) {
                first_node_past_ = node;
                return;
            }
            if (unseen == 0) visit(node, type, depth + (nests(type) ? 1 : 0));
            indexer.enter(node, type);
            if (measure) paragraphs.enter(node, type);
            if (cmark_node* child = cmark_node_first_child(node)) {
                const bool looked_into =
                    unseen == 0 && (inline_checks || nests(type) || type == CMARK_NODE_ITEM ||
                                    type == CMARK_NODE_FOOTNOTE_DEFINITION);
                if (!looked_into) {
                    ++unseen;
                } else {
                    if (is_inline(type) && ++inline_depth > MAX_NESTING)
                        too_deep_inlines_.push_back(node);
                    depth += nests(type) ? 1 : 0;
                }
                node = child;
                continue;
            }
            // Leave the node, and every node around it that it ends.
            for (;;) {
                indexer.leave(node, type);
                if (measure) paragraphs.leave(node, type);
                if (cmark_node* next = cmark_node_next(node)) {
                    node = next;
                    break;
                }
                node = cmark_node_parent(node);
                if (node == document_) {
                    node = nullptr;
                    break;
                }
                type = cmark_node_get_type(node);
                if (unseen > 0) {
                    --unseen;
                } else {
                    depth -= nests(type) ? 1 : 0;
                    inline_depth -= is_inline(type) ? 1 : 0;
                }
            }
        }
    }

    void visit(cmark_node* node, cmark_node_type type, int depth) {
        if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK) inline_raw_depth_ = 0;
        switch (type) {
            case CMARK_NODE_BLOCK_QUOTE:
            case CMARK_NODE_LIST:
                if (depth > MAX_BLOCK_NESTING) {
                    too_deep_.push_back(node);
                } else if (type == CMARK_NODE_LIST) {
                    const size_t items = item_count(node);
                    page_list_items_ += items;
                    if (items > LIST_ITEMS_ON_BUSY_PAGES) long_lists_.emplace_back(node, items);
                }
                return;
            case CMARK_NODE_HTML_BLOCK:
            case CMARK_NODE_HTML_INLINE:
                if (traits_.much_raw_html || traits_.unknown_tags || traits_.long_word)
                    follow_raw_html(node, type == CMARK_NODE_HTML_INLINE);
                return;
            case CMARK_NODE_CODE_BLOCK:
                count_code(node);
                return;
            default:
                if (table_extension_ != nullptr &&
                    cmark_node_get_syntax_extension(node) == table_extension_ &&
                    has_type_string(node, "table")) {
                    count_table_cells(node);
                }
        }
    }

    // Raw HTML past a bound shows as text, and so does every tag naming no element.
    // Qt closes the inline elements a block leaves open, so raw inline tags nest
    // from the depth of the raw blocks around their block.
    void follow_raw_html(cmark_node* html, bool is_inline) {
        const char* literal = cmark_node_get_literal(html);
        const std::string_view text = literal != nullptr ? literal : "";
        const int depth = raw_depth_ + (is_inline ? inline_raw_depth_ : 0);
        const RawHtmlEffect effect = raw_html_effect(text, depth, raw_table_depth_);
        const bool over = effect.deepest > MAX_NESTING ||
                          effect.deepest_table > MAX_TABLE_NESTING ||
                          raw_anchors_ + effect.anchors > MAX_RAW_HTML_ANCHORS;
        if ((effect.tags > 0 && over) || effect.longest_word > MAX_WORD_LENGTH) {
            raw_html_.push_back(html);
            return;
        }
        if (effect.unknown_tags > 0) unknown_tags_.push_back(html);
        raw_anchors_ += effect.anchors;
        if (is_inline) {
            inline_raw_depth_ = std::max(effect.depth_after - raw_depth_, 0);
        } else {
            raw_depth_ = effect.depth_after;
        }
        raw_table_depth_ = effect.table_depth_after;
    }

    // A block past the box bounds doesn't use up what is left of them, so later
    // small blocks still get theirs.
    void count_code(cmark_node* code) {
        const char* literal = cmark_node_get_literal(code);
        const size_t bytes = literal != nullptr ? std::strlen(literal) : 0;
        if (!take_code_box(bytes)) {
            bare_code_.push_back(code);
            return;
        }
        const char* info = cmark_node_get_fence_info(code);
        if (info == nullptr || info[0] == '\0' || is_space_or_tab(info[0])) return;
        if (highlighted_code_bytes_ + bytes > MAX_HIGHLIGHTED_CODE_BYTES) {
            uncoloured_code_.push_back(code);
        } else {
            highlighted_code_bytes_ += bytes;
        }
    }

    bool take_code_box(size_t bytes) {
        if (code_boxes_ + 1 > MAX_CODE_BOXES || boxed_code_bytes_ + bytes > MAX_BOXED_CODE_BYTES)
            return false;
        ++code_boxes_;
        boxed_code_bytes_ += bytes;
        return true;
    }

    // Plain preformatted text, escaped here: the renderer's rewrite only sees
    // code block nodes.
    void show_code_bare(cmark_node* code) {
        std::string_view literal = cmark_node_get_literal(code) ? cmark_node_get_literal(code) : "";
        if (literal.ends_with('\n')) literal.remove_suffix(1);  // Qt would show an empty line
        constexpr std::string_view UNWRAPPED = "<pre style=\"white-space: pre\"><code>";
        const bool wrapped = plain_text_.wrapped_bytes_left > 0;
        std::string html(wrapped ? "<pre><code>" : UNWRAPPED);
        html.reserve(literal.size() + literal.size() / 8 + 64);
        append_source_lines(literal, html, plain_text_,
                            wrapped ? "</code></pre>\n" + std::string(UNWRAPPED) : std::string());
        html += "</code></pre>";
        cmark_node* bare = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
        cmark_node_set_on_enter(bare, html.c_str());
        cmark_node_replace(code, bare);
        cmark_node_free(code);
    }

    void count_table_cells(cmark_node* table) {
        size_t row_index = 0;
        for (cmark_node* row = cmark_node_first_child(table); row != nullptr;
             row = cmark_node_next(row), ++row_index) {
            table_cells_ += item_count(row);
            if (table_cells_ > MAX_TABLE_CELLS) {
                tables_.emplace_back(table, row_index);
                return;
            }
        }
    }

    static size_t item_count(cmark_node* parent) {
        size_t count = 0;
        for (cmark_node* child = cmark_node_first_child(parent); child != nullptr;
             child = cmark_node_next(child)) {
            ++count;
        }
        return count;
    }

    // A block becomes a paragraph of its source: one cheap block for Qt.
    void show_html_as_text(cmark_node* html) {
        cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
        cmark_node_set_literal(text, cmark_node_get_literal(html));
        if (cmark_node_get_type(html) == CMARK_NODE_HTML_BLOCK) {
            cmark_node* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
            cmark_node_append_child(paragraph, text);
            text = paragraph;
        }
        cmark_node_replace(html, text);
        cmark_node_free(html);
    }

    // Rows from `first_text_row` on leave the table and follow it as lines of a
    // plain code block; a table left without rows goes altogether.
    void show_rows_as_text(cmark_node* table, size_t first_text_row) {
        cmark_node* row = cmark_node_first_child(table);
        for (size_t i = 0; i < first_text_row && row != nullptr; ++i) row = cmark_node_next(row);
        std::string lines;
        while (row != nullptr) {
            lines += '|';
            for (cmark_node* cell = cmark_node_first_child(row); cell != nullptr;
                 cell = cmark_node_next(cell)) {
                lines += ' ';
                append_cell_text(cell, lines);
                lines += " |";
            }
            lines += '\n';
            cmark_node* next = cmark_node_next(row);
            cmark_node_free(row);  // unlinks it; its cells hold their own text
            row = next;
        }
        cmark_node* code = cmark_node_new(CMARK_NODE_CODE_BLOCK);
        cmark_node_set_literal(code, lines.c_str());
        cmark_node_insert_after(table, code);
        if (!take_code_box(lines.size())) show_code_bare(code);
        if (first_text_row == 0) cmark_node_free(table);
    }

    // Consecutive lists of at most `chunk` items; numbering continues.
    void split_list(cmark_node* list, size_t chunk) {
        const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
        const int start = cmark_node_get_list_start(list);
        cmark_node* previous = list;
        cmark_node* item = cmark_node_first_child(list);
        for (size_t i = 0; i < chunk && item != nullptr; ++i) item = cmark_node_next(item);
        for (size_t first = chunk; item != nullptr; first += chunk) {
            cmark_node* next_list = cmark_node_new(CMARK_NODE_LIST);
            cmark_node_set_list_type(next_list, cmark_node_get_list_type(list));
            cmark_node_set_list_delim(next_list, cmark_node_get_list_delim(list));
            cmark_node_set_list_tight(next_list, cmark_node_get_list_tight(list));
            if (ordered) cmark_node_set_list_start(next_list, start + static_cast<int>(first));
            cmark_node_insert_after(previous, next_list);
            for (size_t i = 0; i < chunk && item != nullptr; ++i) {
                cmark_node* next = cmark_node_next(item);
                cmark_node_append_child(next_list, item);
                item = next;
            }
            previous = next_list;
        }
    }

    // A container nested too deep gives way to its content. List items keep
    // their marker as text.
    void unwrap(cmark_node* container) {
        if (cmark_node_get_type(container) == CMARK_NODE_LIST) {
            const bool ordered = cmark_node_get_list_type(container) == CMARK_ORDERED_LIST;
            int number = cmark_node_get_list_start(container);
            while (cmark_node* item = cmark_node_first_child(container)) {
                cmark_node* first = cmark_node_first_child(item);
                if (first != nullptr && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) {
                    cmark_node* marker = cmark_node_new(CMARK_NODE_TEXT);
                    const std::string text =
                        ordered ? std::to_string(number) + ". " : std::string("\u2022 ");
                    cmark_node_set_literal(marker, text.c_str());
                    cmark_node_prepend_child(first, marker);
                }
                ++number;
                move_children_before(item, container);
                cmark_node_free(item);
            }
        } else {
            move_children_before(container, container);
        }
        cmark_node_free(container);
    }

    cmark_node* document_;
    std::string_view source_;
    size_t parsed_size_;
    SourceTraits traits_;
    const SourceLines* lines_;  // of the source, when known
    size_t parse_estimate_;     // of the source, or 0 when not known
    cmark_syntax_extension* table_extension_;
    cmark_node* first_node_past_ = nullptr;  // of the node allowance
    size_t table_cells_ = 0;
    size_t code_boxes_ = 0;
    size_t boxed_code_bytes_ = 0;
    size_t highlighted_code_bytes_ = 0;
    size_t raw_anchors_ = 0;
    SourceBudget plain_text_;
    int raw_depth_ = 0;
    int inline_raw_depth_ = 0;  // of raw inline tags, within their block
    int raw_table_depth_ = 0;
    std::vector<cmark_node*> too_deep_;
    std::vector<cmark_node*> too_deep_inlines_;  // emphasis and links: their text stays
    std::vector<std::pair<cmark_node*, size_t>> long_lists_;  // with their items
    size_t page_list_items_ = 0;
    std::vector<std::pair<cmark_node*, size_t>> tables_;
    std::vector<cmark_node*> raw_html_;
    std::vector<cmark_node*> unknown_tags_;  // raw HTML whose unknown tags turn to text
    std::vector<cmark_node*> bare_code_;
    std::vector<cmark_node*> uncoloured_code_;
};

}  // namespace

bool bound_page(cmark_node* document, std::string_view source, const ParsePlan& plan,
                DocumentNodes& nodes) {
    const size_t parsed_size = std::min(plan.parsed_size, source.size());
    return PageBounds(document, source, parsed_size, plan.traits, &plan.lines, plan.parse_estimate)
        .apply(nodes);
}

bool bound_page(cmark_node* document, std::string_view source, size_t parsed_size) {
    parsed_size = std::min(parsed_size, source.size());
    DocumentNodes nodes;
    return bound_page(document, source,
                      ParsePlan{parsed_size, source_traits(source.substr(0, parsed_size)), {}, 0},
                      nodes);
}

}  // namespace folvane::renderer
