#include "long_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "guard_text.h"
#include "render_guards.h"

namespace folvane::renderer::guards {

namespace {

size_t text_bytes(cmark_node* leaf) {
    const char* literal = cmark_node_get_literal(leaf);
    return literal != nullptr ? std::strlen(literal) : 0;
}

size_t subtree_text_bytes(cmark_node* node) {
    if (cmark_node_first_child(node) == nullptr) return text_bytes(node);
    size_t bytes = 0;
    for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
         child = cmark_node_next(child)) {
        bytes += subtree_text_bytes(child);
    }
    return bytes;
}

// Pieces of at most MAX_BLOCK_TEXT bytes, split between inline nodes and
// inside long texts; an inline element holding more stays whole.
void split_paragraph(cmark_node* paragraph) {
    // A tight list shows its paragraphs without tags, so the pieces would
    // run together into one block again.
    cmark_node* item = cmark_node_parent(paragraph);
    if (cmark_node_get_type(item) == CMARK_NODE_ITEM && cmark_node_parent(item) != nullptr)
        cmark_node_set_list_tight(cmark_node_parent(item), 0);
    cmark_node* piece = paragraph;
    size_t bytes = 0;  // in `piece`
    auto room_for = [&](size_t size) {
        if (bytes == 0 || bytes + size <= MAX_BLOCK_TEXT) return;
        cmark_node* next_piece = cmark_node_new(CMARK_NODE_PARAGRAPH);
        cmark_node_insert_after(piece, next_piece);
        piece = next_piece;
        bytes = 0;
    };
    for (cmark_node *child = cmark_node_first_child(paragraph), *next = nullptr; child != nullptr;
         child = next) {
        next = cmark_node_next(child);
        if (cmark_node_get_type(child) != CMARK_NODE_TEXT || text_bytes(child) <= MAX_BLOCK_TEXT) {
            const size_t size = subtree_text_bytes(child);
            room_for(size);
            if (piece != paragraph) cmark_node_append_child(piece, child);
            bytes += size;
            continue;
        }
        std::string_view text = cmark_node_get_literal(child);
        while (!text.empty()) {
            const size_t length =
                first_piece(text, bytes < MAX_BLOCK_TEXT ? MAX_BLOCK_TEXT - bytes : MAX_BLOCK_TEXT);
            room_for(length);
            cmark_node* part = cmark_node_new(CMARK_NODE_TEXT);
            cmark_node_set_literal(part, std::string(text.substr(0, length)).c_str());
            cmark_node_insert_before(child, part);
            if (piece != paragraph) cmark_node_append_child(piece, part);
            bytes += length;
            text.remove_prefix(length);
        }
        cmark_node_free(child);
    }
}

}  // namespace

// Words run on across inline nodes (emphasis, links, raw tags), so the run
// carries from one text to the next within a block.
bool break_long_words_in_page(cmark_node* document) {
    std::vector<std::pair<cmark_node*, size_t>> long_words;  // with the run they continue
    size_t word_run = 0;
    const std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(document),
                                                                  cmark_iter_free);
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK ||
            type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
            word_run = 0;
            continue;
        }
        if (event != CMARK_EVENT_ENTER || (type != CMARK_NODE_TEXT && type != CMARK_NODE_CODE)) {
            continue;
        }
        const char* literal = cmark_node_get_literal(node);
        if (literal == nullptr) continue;
        const size_t run_before = word_run;
        bool too_long = false;
        // The run goes on as break_long_words will leave it.
        word_run = follow_words(literal, word_run, [&](size_t, size_t char_length, size_t run) {
            if (run <= MAX_WORD_LENGTH) return run;
            too_long = true;
            return char_length;
        });
        if (too_long) long_words.emplace_back(node, run_before);
    }
    for (const auto& [text, run_before] : long_words) {
        cmark_node_set_literal(text,
                               break_long_words(cmark_node_get_literal(text), run_before).c_str());
    }
    return !long_words.empty();
}

// Only text inside a paragraph counts: the nodes around it hold none that matters.
void LongParagraphs::measure(cmark_node* node, cmark_node_type type) {
    if (type == CMARK_NODE_PARAGRAPH) {
        // Parsed text is at most three bytes a source byte (U+FFFD for a broken byte).
        in_paragraph_ =
            lines_ == nullptr || lines_->bytes(cmark_node_get_start_line(node),
                                               cmark_node_get_end_line(node)) > MAX_BLOCK_TEXT / 3;
        bytes_ = 0;
    } else if (in_paragraph_) {
        bytes_ += text_bytes(node);
    }
}

void LongParagraphs::end_paragraph(cmark_node* paragraph) {
    in_paragraph_ = false;
    if (bytes_ > MAX_BLOCK_TEXT) found_.push_back(paragraph);
}

void LongParagraphs::remeasure(cmark_node* node) {
    cmark_node* paragraph = node;
    while (paragraph != nullptr && cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH)
        paragraph = cmark_node_parent(paragraph);
    if (paragraph == nullptr) return;
    std::erase(found_, paragraph);
    if (subtree_text_bytes(paragraph) > MAX_BLOCK_TEXT) found_.push_back(paragraph);
}

// Each paragraph splits on its own, so their order doesn't matter.
bool split_paragraphs(std::span<cmark_node* const> paragraphs) {
    for (cmark_node* paragraph : paragraphs) split_paragraph(paragraph);
    return !paragraphs.empty();
}

bool split_long_paragraphs(cmark_node* document) {
    LongParagraphs paragraphs;
    const std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(document),
                                                                  cmark_iter_free);
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_ENTER) {
            paragraphs.enter(node, type);
        } else {
            paragraphs.leave(node, type);
        }
    }
    return split_paragraphs(paragraphs.found());
}

}  // namespace folvane::renderer::guards
