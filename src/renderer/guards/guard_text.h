#pragma once

// Character and word helpers the guards share. ASCII-only where the markup is
// ASCII; words are measured the way Qt's line breaking sees them.

#include <unicode/umachine.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "render_guards.h"

namespace folvane::renderer::guards {

inline bool is_space_or_tab(char c) {
    return c == ' ' || c == '\t';
}

inline bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

inline bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

bool contains_ignoring_case(std::string_view text, std::string_view part);

// Where the line starting at `begin` ends, with line ends as cmark-gfm counts them:
// memchr finds line feeds at a fraction of the cost of a byte loop, and a carriage
// return is looked for only within the line.
inline size_t line_end(std::string_view text, size_t begin) {
    const size_t feed = std::min(text.find('\n', begin), text.size());
    const void* const carriage_return = std::memchr(text.data() + begin, '\r', feed - begin);
    if (carriage_return == nullptr) return feed;
    return static_cast<size_t>(static_cast<const char*>(carriage_return) - text.data());
}

// Where Qt's line breaking may wrap whatever the neighbours: white space, and
// the scripts written without spaces. Hyphens and slashes are left out: next
// to each other ("|-|-") they break nowhere.
bool is_break_opportunity(UChar32 c);

// Follows a word `run` bytes long so far through `text`. For each character
// that doesn't break it, `on_char(offset, length, run)` gets the run that the
// character makes and returns the run to go on with. Returns the run at the end.
template <typename OnChar>
size_t follow_words(std::string_view text, size_t run, OnChar on_char) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        const int32_t at = offset;
        UChar32 c = bytes[offset];
        bool breaks = false;
        if (c < 0x80) {  // most text: no look at Unicode's tables
            ++offset;
            breaks = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        } else {
            U8_NEXT(bytes, offset, length, c);
            breaks = is_break_opportunity(c);
        }
        if (breaks) {
            run = 0;
        } else {
            const auto char_length = static_cast<size_t>(offset - at);
            run = on_char(static_cast<size_t>(at), char_length, run + char_length);
        }
    }
    return run;
}

size_t longest_word(std::string_view text);

// `text`, continuing a word `run` bytes long, with a zero-width space wherever
// a word would pass MAX_WORD_LENGTH bytes.
std::string break_long_words(std::string_view text, size_t run = 0);

// The length of the first piece of `text` of at most `limit` bytes: up to
// its last space if it has one, else up to a character boundary; the first
// character whole if it alone is longer. Never 0 for a non-empty text.
size_t first_piece(std::string_view text, size_t limit);

// `text` escaped for an element whose white space is kept, as lines Qt
// imports and lays out cheaply: line separators within a block, a new block
// every SOURCE_LINES_PER_BLOCK lines and wherever it would pass MAX_BLOCK_TEXT.
// Qt lays out a line in microseconds however short it is, so once `lines_left`
// line ends have been shown the rest of the lines run on, each end a pilcrow.
void append_source_lines(std::string_view text, std::string& html, size_t& lines_left);

// What plain text may still ask of Qt's layout on one page: the line ends shown as
// lines, and the bytes Qt may wrap to the page's width. Qt lays nothing out below
// its fixed-point bound of 8,388,607 px (the page stops growing and its layout
// never finishes), and a narrow window wraps a long text taller than that; past
// the bytes (a tab counting as eight) the text goes on unwrapped, so a page line is a
// line of the text or a block of at most MAX_BLOCK_TEXT bytes whatever the width.
struct SourceBudget {
    size_t lines_left = MAX_SOURCE_LINES;
    size_t wrapped_bytes_left = MAX_WRAPPED_SOURCE_BYTES;
    size_t tabs_left = MAX_SOURCE_TABS;  // past them a tab shows as a space
};

// append_source_lines within `budget`; `unwrap` is the markup that ends the element
// `html` is in and opens one of the same look whose white space doesn't wrap. With no
// wrapped bytes left, `html` is in such an element already.
void append_source_lines(std::string_view text, std::string& html, SourceBudget& budget,
                         std::string_view unwrap);

}  // namespace folvane::renderer::guards
