/*
 * Copies text in plain runs with a replacement for each special byte between them. Each special
 * byte keeps its own next position, and only the one just used is searched for again.
 */
#include "html_escape.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace folvane::renderer {

void append_escaped_html(std::string& out, std::string_view text, EscapeRules rules) {
    // An empty view may hold a null pointer, which memchr must not be given.
    if (text.empty()) return;
    struct Special {
        char byte;
        std::string_view html;
        const char* next;
    };
    // Text holds these bytes rarely: the next of each is found with memchr, not byte by byte.
    const char* const end = text.data() + text.size();
    const auto next_of = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<size_t>(end - from));
        return found == nullptr ? end : static_cast<const char*>(found);
    };
    std::array<Special, 5> specials;
    size_t count = 0;
    const auto add = [&](char byte, std::string_view html) {
        specials[count++] = {byte, html, next_of(text.data(), byte)};
    };
    add('<', "&lt;");
    add('\0', "\uFFFD");
    if (!rules.keep_entities) add('&', "&amp;");
    if (!rules.keep_greater) add('>', "&gt;");
    if (rules.quotes) add('"', "&quot;");
    const auto first = specials.begin();
    // Entries from count on are uninitialised and must stay out of the search.
    const auto last = first + static_cast<std::ptrdiff_t>(count);
    const char* plain = text.data();
    for (;;) {
        // In "a<b&" the positions are 1 for < and 3 for &: "a&lt;" goes out first, then "b&amp;".
        // A nearest position at the end means none are left.
        Special& special = *std::min_element(
            first, last, [](const Special& a, const Special& b) { return a.next < b.next; });
        if (special.next == end) break;
        out.append(plain, static_cast<size_t>(special.next - plain));
        out += special.html;
        plain = special.next + 1;
        special.next = next_of(plain, special.byte);
    }
    out.append(plain, static_cast<size_t>(end - plain));
}

}  // namespace folvane::renderer
