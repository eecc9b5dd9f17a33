// Any bytes must render to a whole page whose Contents entries all lead somewhere, and cut to a
// sound first screen: no crash, no sanitizer finding, no hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "renderer.h"

namespace {

using folvane::renderer::TocEntry;

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        std::uint32_t code_point = lead;
        std::uint32_t smallest = 0;
        if (lead >= 0x80) {
            if ((lead & 0xE0U) == 0xC0U) {
                length = 2;
                code_point = lead & 0x1FU;
                smallest = 0x80;
            } else if ((lead & 0xF0U) == 0xE0U) {
                length = 3;
                code_point = lead & 0x0FU;
                smallest = 0x800;
            } else if ((lead & 0xF8U) == 0xF0U) {
                length = 4;
                code_point = lead & 0x07U;
                smallest = 0x10000;
            } else {
                return false;
            }
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto continuation = static_cast<unsigned char>(text[i + k]);
            if ((continuation & 0xC0U) != 0x80U) return false;
            code_point = (code_point << 6U) | (continuation & 0x3FU);
        }
        if (code_point < smallest || code_point > 0x10FFFF ||
            (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The ids of heading elements in the page; the Contents pane scrolls to these. Each match is
// read on its own, so a stray quote in raw HTML can't swallow the headings after it.
std::unordered_set<std::string_view> heading_ids(std::string_view html) {
    constexpr std::string_view MARKER = " id=\"";
    std::unordered_set<std::string_view> ids;
    for (auto found = html.find(MARKER); found != std::string_view::npos;
         found = html.find(MARKER, found + 1)) {
        const bool after_heading_tag = found >= 3 && html.substr(found - 3, 2) == "<h" &&
                                       html[found - 1] >= '1' && html[found - 1] <= '6';
        if (!after_heading_tag) continue;
        const auto start = found + MARKER.size();
        const auto end = html.find('"', start);
        if (end == std::string_view::npos) break;
        ids.insert(html.substr(start, end - start));
    }
    return ids;
}

// Iterative: the tree is at most six levels deep, but the check must not trust that.
bool toc_is_sound(const std::vector<TocEntry>& top_level,
                  const std::unordered_set<std::string_view>& page_ids) {
    struct Pending {
        const TocEntry* entry;
        int parent_level;
    };
    std::vector<Pending> pending;
    for (const auto& entry : top_level) pending.push_back({&entry, 0});
    std::unordered_set<std::string_view> seen;
    while (!pending.empty()) {
        const auto [entry, parent_level] = pending.back();
        pending.pop_back();
        if (entry->level < 1 || entry->level > 6 || entry->level <= parent_level) return false;
        if (entry->anchor_id.empty() || !seen.insert(entry->anchor_id).second) return false;
        if (!page_ids.contains(entry->anchor_id)) return false;
        for (const auto& child : entry->children) pending.push_back({&child, entry->level});
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = folvane::renderer::render_markdown(text);
    const std::string_view html = result.html;
    if (!html.starts_with("<html>") || !html.ends_with("</html>")) __builtin_trap();
    // Broken input bytes are replaced, so Qt never has to guess at the page's text.
    if (!is_valid_utf8(html)) __builtin_trap();
    if (!toc_is_sound(result.toc, heading_ids(html))) __builtin_trap();
    // A first screen ends at the start of a line, short of the whole text, after a blank line.
    if (const auto cut = folvane::renderer::first_screen_length(text, 1)) {
        if (*cut == 0 || *cut >= text.size() || text[*cut - 1] != '\n') __builtin_trap();
    }
    return 0;
}
