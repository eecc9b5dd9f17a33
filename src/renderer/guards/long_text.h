#pragma once

#include <cmark-gfm.h>

#include <cstddef>
#include <span>
#include <vector>

#include "source_traits.h"

namespace folvane::renderer::guards {

// Breaks every word of the page's text longer than MAX_WORD_LENGTH with a
// zero-width space. Returns whether any was.
bool break_long_words_in_page(cmark_node* document);

// The paragraphs holding more than MAX_BLOCK_TEXT bytes of text, found as a walk
// over the tree enters and leaves its nodes.
class LongParagraphs {
public:
    // With the `lines` the tree was parsed from, only paragraphs whose lines could
    // hold that much text are measured.
    explicit LongParagraphs(const SourceLines* lines = nullptr) : lines_(lines) {}
    // Inline: the walk calls them at every node, and most are outside the paragraphs measured.
    void enter(cmark_node* node, cmark_node_type type) {
        if (type == CMARK_NODE_PARAGRAPH || in_paragraph_) measure(node, type);
    }
    void leave(cmark_node* node, cmark_node_type type) {
        if (type == CMARK_NODE_PARAGRAPH && in_paragraph_) end_paragraph(node);
    }
    // After the walk, `node`'s text changed: its paragraph, if any, is measured anew.
    void remeasure(cmark_node* node);
    // In no particular order.
    const std::vector<cmark_node*>& found() const { return found_; }

private:
    void measure(cmark_node* node, cmark_node_type type);
    void end_paragraph(cmark_node* paragraph);

    const SourceLines* lines_;
    std::vector<cmark_node*> found_;
    bool in_paragraph_ = false;
    size_t bytes_ = 0;  // of text in the paragraph being walked
};

// Splits each of `paragraphs` into consecutive paragraphs of at most
// MAX_BLOCK_TEXT bytes of text. Returns whether there was any.
bool split_paragraphs(std::span<cmark_node* const> paragraphs);

// Splits every paragraph holding more than MAX_BLOCK_TEXT bytes of text into
// consecutive paragraphs. Returns whether any was.
bool split_long_paragraphs(cmark_node* document);

}  // namespace folvane::renderer::guards
