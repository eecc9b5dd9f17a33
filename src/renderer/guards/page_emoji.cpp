#include "page_emoji.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "render_guards.h"

namespace folvane::renderer::guards {

namespace {

// The look of a character that stands for another, in the page's own font.
constexpr std::string_view WHITE_SQUARE = "\u25a1";
constexpr std::string_view JOINER = "\u200d";
constexpr std::string_view EMOJI_STYLE = "\ufe0f";

}  // namespace

bool is_colour_emoji(char32_t c) {
    const auto code = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code, UCHAR_EMOJI_PRESENTATION)) return true;
    return c >= 0x1F000 && u_hasBinaryProperty(code, UCHAR_EXTENDED_PICTOGRAPHIC);
}

size_t plain_emoji_past_allowance(std::string& page) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(page.data());
    const auto size = static_cast<int64_t>(page.size());
    // Every colour emoji starts with one of these, and ordinary pages hold few: E2 8C on
    // is U+2300 on, past the punctuation that E2 80 starts.
    size_t could_be = 0;
    for (int64_t at = 0; at + 1 < size; ++at) {
        // Pages are mostly ASCII: eight bytes at a time while none has its high bit set.
        for (uint64_t block = 0; size - at >= 8; at += 8) {
            std::memcpy(&block, bytes + at, sizeof block);
            if ((block & 0x8080808080808080u) != 0) break;
        }
        if (at + 1 >= size) break;
        could_be += bytes[at] == 0xF0 || (bytes[at] == 0xE2 && bytes[at + 1] >= 0x8C) ? 1 : 0;
    }
    if (could_be <= MAX_PAGE_EMOJI) return 0;
    std::string bounded;
    size_t copied = 0;  // bytes of `page` in `bounded` so far
    size_t shown = 0;
    size_t replaced = 0;
    for (int64_t at = 0; at < size;) {
        const uint8_t byte = bytes[at];
        if (byte == '<') {
            const size_t tag_end = page.find('>', static_cast<size_t>(at));
            if (tag_end == std::string::npos) break;
            at = static_cast<int64_t>(tag_end) + 1;
            continue;
        }
        if (byte < 0xE2) {
            ++at;
            continue;
        }
        const int64_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, size, c);
        if (c < 0 || !is_colour_emoji(static_cast<char32_t>(c))) continue;
        if (++shown <= MAX_PAGE_EMOJI) continue;
        if (bounded.empty()) bounded.reserve(page.size());
        bounded.append(page, copied, static_cast<size_t>(start) - copied);
        bounded += WHITE_SQUARE;
        // What joined the emoji to the next or chose its look has nothing left to act on, and
        // costs Qt's layout as much as the square does.
        while (page.compare(static_cast<size_t>(at), JOINER.size(), JOINER) == 0 ||
               page.compare(static_cast<size_t>(at), EMOJI_STYLE.size(), EMOJI_STYLE) == 0) {
            at += 3;
        }
        copied = static_cast<size_t>(at);
        ++replaced;
    }
    if (replaced == 0) return 0;
    bounded.append(page, copied);
    page = std::move(bounded);
    return replaced;
}

}  // namespace folvane::renderer::guards
