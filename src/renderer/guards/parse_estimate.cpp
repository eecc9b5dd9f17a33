// The cut for text too dense in inline markup for cmark-gfm's tree.
#include "parse_estimate.h"

#include <algorithm>
#include <string_view>

#include "render_guards.h"

namespace folvane::renderer {

using guards::parse_nodes_at;

size_t parse_limit(std::string_view text) {
    const size_t bound = parse_estimate_bound(text.size());
    if (2 * text.size() <= bound) return text.size();  // two is the most a byte adds
    size_t estimate = 0;
    for (size_t i = 0; i < text.size();) {
        // No byte adds more than two, so a stretch this long can't pass the bound: it is
        // summed without looking.
        const size_t safe = std::min(text.size() - i, (bound - estimate) / 2);
        if (safe > 0) {
            for (const size_t end = i + safe; i < end; ++i) estimate += parse_nodes_at(text, i);
            continue;
        }
        estimate += parse_nodes_at(text, i);
        if (estimate > bound) {
            // `i` is at an ASCII character, so no character is cut; nor is an escape.
            if (i > 0 && text[i - 1] == '\\') --i;
            return i;
        }
        ++i;
    }
    return text.size();
}

}  // namespace folvane::renderer
