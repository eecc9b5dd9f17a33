/*
 * Swaps shortcodes such as ":tada:" in text nodes for their emoji, found by binary search in a
 * table built into the program. show_emoji passes each node's text to with_emoji, which pairs up
 * colons and asks emoji_named about the name between them. holds_shortcode_shape tests the shape
 * alone and never reads the table.
 */
#include "emoji.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace folvane::renderer {
namespace {

struct Emoji {
    std::string_view name;
    std::string_view emoji;
};

constexpr Emoji EMOJI[] = {
#include "gemoji/emoji_table.inc"
};

// The longest name in the table is shorter; no lookup for longer runs.
constexpr size_t MAX_NAME_LENGTH = 48;

constexpr bool is_name_char(char c) {
    return is_shortcode_name_char(c);
}

// emoji_named searches by halves, so a name out of order could be missed without any error.
static_assert(std::ranges::is_sorted(EMOJI, {}, &Emoji::name), "scripts/update-emoji sorts");
static_assert(std::ranges::all_of(EMOJI,
                                  [](const Emoji& e) {
                                      return !e.name.empty() && e.name.size() <= MAX_NAME_LENGTH &&
                                             std::ranges::all_of(e.name, is_name_char);
                                  }),
              "every name is a run of name characters");

// The text with its known shortcodes replaced, or empty when it has none.
std::string with_emoji(std::string_view text) {
    std::string out;
    size_t copied = 0;
    size_t colon = text.find(':');
    while (colon != std::string_view::npos) {
        size_t end = colon + 1;
        while (end < text.size() && end - colon <= MAX_NAME_LENGTH + 1 && is_name_char(text[end])) {
            ++end;
        }
        // No closing colon: in "10:30 :tada:" the run stops at the space, and the search goes on
        // from there.
        if (end >= text.size() || text[end] != ':') {
            colon = text.find(':', end);
            continue;
        }
        const std::string_view emoji = emoji_named(text.substr(colon + 1, end - colon - 1));
        if (emoji.empty()) {
            colon = end;  // the closing colon may open the next shortcode
            continue;
        }
        out.append(text.substr(copied, colon - copied));
        out.append(emoji);
        // Text before `copied` is already in `out`; a replacement leaves it above 0, so 0 at the
        // end means nothing changed.
        copied = end + 1;
        colon = text.find(':', copied);
    }
    if (copied == 0) return {};
    out.append(text.substr(copied));
    return out;
}

}  // namespace

bool holds_shortcode_shape(std::string_view text) {
    for (size_t colon = text.find(':'); colon != std::string_view::npos;) {
        size_t end = colon + 1;
        while (end < text.size() && is_name_char(text[end])) ++end;
        // An empty name doesn't count: in "::" the second colon is tried as an opening one.
        if (end < text.size() && text[end] == ':' && end > colon + 1) return true;
        colon = text.find(':', end);
    }
    return false;
}

std::string_view emoji_named(std::string_view name) {
    const auto found = std::ranges::lower_bound(EMOJI, name, {}, &Emoji::name);
    // lower_bound gives the first name not below the one sought, so equality must still be
    // checked.
    return found != std::end(EMOJI) && found->name == name ? found->emoji : std::string_view{};
}

void show_emoji(std::span<cmark_node* const> texts) {
    for (cmark_node* text : texts) {
        const char* literal = cmark_node_get_literal(text);
        if (literal == nullptr) continue;
        const std::string replaced = with_emoji(literal);
        if (!replaced.empty()) cmark_node_set_literal(text, replaced.c_str());
    }
}

}  // namespace folvane::renderer
