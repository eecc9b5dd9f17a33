#pragma once

// The parse estimate (render_guards.h) byte by byte, shared by the pass that plans
// the parse and the cut itself, which must agree to the byte.

#include <array>
#include <cstddef>
#include <string_view>

#include "guard_text.h"

namespace folvane::renderer::guards {

// Two nodes for each character that may start inline markup, one for each line end.
inline constexpr std::array<unsigned char, 256> PARSE_NODES = [] {
    std::array<unsigned char, 256> nodes{};
    for (const char c : std::string_view("[]!*_`<&\\~")) nodes[static_cast<unsigned char>(c)] = 2;
    nodes['\n'] = nodes['\r'] = 1;
    return nodes;
}();

// Bytes that may start an extended autolink: a link and its text, with no marker
// of their own ("www.a.b" repeated: 2.2 GB of tree for 30 MB).
inline constexpr bool may_start_autolink(char c) {
    return c == '.' || c == ':' || c == '@';
}

// The nodes the byte at `at` adds: as PARSE_NODES says, and two for the dot of
// "www.", the colon of "://" and an "@". Never more than two.
inline size_t parse_nodes_at(std::string_view text, size_t at) {
    const char c = text[at];
    if (!may_start_autolink(c)) return PARSE_NODES[static_cast<unsigned char>(c)];
    if (c == '@') return 2;
    // Byte by byte: this runs at every dot and colon of the text.
    if (c == ':') return at + 2 < text.size() && text[at + 1] == '/' && text[at + 2] == '/' ? 2 : 0;
    return at >= 3 && ascii_lower(text[at - 1]) == 'w' && ascii_lower(text[at - 2]) == 'w' &&
                   ascii_lower(text[at - 3]) == 'w'
               ? 2
               : 0;
}

}  // namespace folvane::renderer::guards
