#pragma once

#include <cmark-gfm.h>

namespace folvane::renderer::guards {

// Breaks every word of the page's text longer than MAX_WORD_LENGTH with a
// zero-width space. Returns whether any was.
bool break_long_words_in_page(cmark_node* document);

// Splits every paragraph holding more than MAX_BLOCK_TEXT bytes of text into
// consecutive paragraphs. Returns whether any was.
bool split_long_paragraphs(cmark_node* document);

}  // namespace folvane::renderer::guards
