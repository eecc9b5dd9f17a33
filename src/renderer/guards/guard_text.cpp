#include "guard_text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "html_escape.h"
#include "render_guards.h"

namespace folvane::renderer::guards {

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    // The end markers searched for start with punctuation, found by a plain search.
    const bool first_is_letter = is_ascii_letter(part[0]);
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (!first_is_letter) {
            at = text.find(part[0], at);
            if (at == std::string_view::npos || at + part.size() > text.size()) return false;
        }
        if (starts_with_ignoring_case(text.substr(at), part)) return true;
    }
    return false;
}

bool is_break_opportunity(UChar32 c) {
    if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
        case U_LB_ZWSPACE:
        case U_LB_IDEOGRAPHIC:
        case U_LB_CONDITIONAL_JAPANESE_STARTER:
        case U_LB_H2:
        case U_LB_H3:
        case U_LB_JL:
        case U_LB_JV:
        case U_LB_JT:
            return true;
        default:
            return false;
    }
}

size_t longest_word(std::string_view text) {
    size_t longest = 0;
    follow_words(text, 0, [&](size_t, size_t, size_t run) {
        longest = std::max(longest, run);
        return run;
    });
    return longest;
}

std::string break_long_words(std::string_view text, size_t run) {
    constexpr std::string_view ZERO_WIDTH_SPACE = "\u200b";
    std::string broken;
    broken.reserve(text.size() + (text.size() / MAX_WORD_LENGTH + 1) * ZERO_WIDTH_SPACE.size());
    size_t copied = 0;
    follow_words(text, run, [&](size_t at, size_t char_length, size_t word) {
        if (word <= MAX_WORD_LENGTH) return word;
        broken.append(text.substr(copied, at - copied));
        broken += ZERO_WIDTH_SPACE;
        copied = at;
        return char_length;
    });
    broken.append(text.substr(copied));
    return broken;
}

size_t first_piece(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    const size_t space = text.rfind(' ', limit - 1);
    if (space != std::string_view::npos && space > 0) return space + 1;
    size_t end = limit;
    auto continues = [&](size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    while (end > 0 && continues(end)) --end;
    if (end > 0) return end;
    for (end = 1; end < text.size() && continues(end);) ++end;
    return end;
}

namespace {

// How far lines that run on may go without a break opportunity, in bytes.
constexpr size_t RUN_ON_WORD = 32;

// Escaped into `html`, each tab past the budget's a space.
void append_source_text(std::string& html, std::string_view text, size_t& tabs_left) {
    const auto tabs = static_cast<size_t>(std::count(text.begin(), text.end(), '\t'));
    if (tabs <= tabs_left) {
        tabs_left -= tabs;
        append_escaped_html(html, text);
        return;
    }
    std::string spaced(text);
    for (char& c : spaced) {
        if (c != '\t') continue;
        if (tabs_left > 0) {
            --tabs_left;
        } else {
            c = ' ';
        }
    }
    append_escaped_html(html, spaced);
}

// The bytes of the line end `text` starts with, with line ends as cmark-gfm counts them.
size_t line_end_length(std::string_view text) {
    return text.starts_with("\r\n") ? 2 : 1;
}

}  // namespace

void append_source_lines(std::string_view text, std::string& html, size_t& lines_left) {
    SourceBudget budget{lines_left, SIZE_MAX};
    append_source_lines(text, html, budget, {});
    lines_left = budget.lines_left;
}

void append_source_lines(std::string_view text, std::string& html, SourceBudget& budget,
                         std::string_view unwrap) {
    size_t lines = 0;        // in the current block
    size_t block_bytes = 0;  // of text in it
    size_t last_space = 0;   // where html last had a break opportunity, running on
    bool unwrapped = budget.wrapped_bytes_left == 0;
    // Where a block or a line would start, the wrapped text gives way to unwrapped text once
    // its bytes are spent.
    const auto unwrap_here = [&] {
        if (unwrapped || budget.wrapped_bytes_left > 0) return false;
        html += unwrap;
        unwrapped = true;
        last_space = html.size();
        lines = 0;
        block_bytes = 0;
        return true;
    };
    const auto start_block = [&] {
        if (unwrap_here()) return;
        html += '\n';
        last_space = html.size();
        lines = 0;
        block_bytes = 0;
    };
    // A tab takes the width of some eight characters.
    const auto shown = [&](std::string_view part) {
        if (unwrapped) return;
        size_t tabs = 0;  // rare: memchr passes over a line without one at once
        for (size_t tab = part.find('\t'); tab != std::string_view::npos;
             tab = part.find('\t', tab + 1)) {
            ++tabs;
        }
        budget.wrapped_bytes_left -= std::min(part.size() + 7 * tabs, budget.wrapped_bytes_left);
    };
    while (!text.empty()) {
        const size_t end = line_end(text, 0);  // one memchr a line end, not one a byte
        std::string_view line = text.substr(0, end);
        for (size_t piece =
                 first_piece(line, MAX_BLOCK_TEXT - std::min(block_bytes, MAX_BLOCK_TEXT - 1));
             ; piece = first_piece(line, MAX_BLOCK_TEXT)) {
            const std::string_view part = line.substr(0, piece);
            append_source_text(html, part, budget.tabs_left);
            if (const size_t space = part.find_last_of(" \t"); space != std::string_view::npos)
                last_space = html.size() - (part.size() - space - 1);
            block_bytes += piece;
            shown(part);
            line.remove_prefix(piece);
            if (line.empty()) break;
            start_block();
        }
        text.remove_prefix(end);
        if (text.empty()) break;
        if (budget.lines_left > 0) {
            --budget.lines_left;
            text.remove_prefix(line_end_length(text));
            if (unwrap_here()) continue;
            if (++lines < SOURCE_LINES_PER_BLOCK && block_bytes < MAX_BLOCK_TEXT) {
                html += "\u2028";
            } else {
                start_block();
            }
            continue;
        }
        // Running on, a line end is a pilcrow. Qt's cost is by the character, so a
        // space follows one only where Qt would otherwise find nowhere to wrap. From the next
        // block on the text goes unwrapped: a block is then one line of the page's height,
        // where wrapped to a narrow column it would be hundreds.
        if (!unwrap.empty()) budget.wrapped_bytes_left = 0;
        for (; !text.empty() && (text[0] == '\n' || text[0] == '\r');
             text.remove_prefix(line_end_length(text))) {
            html += "\u00b6";
            block_bytes += 2;
            shown(" ");  // it takes a character's width like any other
            if (html.size() - last_space > RUN_ON_WORD) {
                html += ' ';
                last_space = html.size();
                shown(" ");
            }
        }
        if (block_bytes >= MAX_BLOCK_TEXT / 2) start_block();
    }
}

}  // namespace folvane::renderer::guards
