#include "page.h"

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FOLVANE_PAGE_SSE2 1
#endif

#include "assets.h"
#include "utf8_text.h"

namespace folvane::renderer {

std::string _load_css() {
    try {
        std::ifstream file(assets::asset_path("style.css"), std::ios::binary);
        if (!file) return {};
        std::string css{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (file.bad() || !is_valid_utf8(css)) return {};
        // A byte-order mark is not part of the text and would spoil the first rule.
        if (std::string_view(css).starts_with("\xEF\xBB\xBF")) css.erase(0, 3);
        return css;
    } catch (...) {
        return {};
    }
}

std::string build_page(std::string_view css, std::string_view body,
                       void (*append_body)(std::string&, std::string_view)) {
    constexpr std::string_view HEAD =
        "<html>\n<head>\n<meta charset=\"utf-8\">\n<style type=\"text/css\">\n";
    constexpr std::string_view MIDDLE = "\n</style>\n</head>\n<body>\n";
    constexpr std::string_view TAIL = "\n</body>\n</html>";
    std::string page;
    // Room for what a writer may add, so that the page is never moved as it grows.
    const size_t slack = append_body != nullptr ? body.size() / 64 : 0;
    page.reserve(HEAD.size() + css.size() + MIDDLE.size() + body.size() + slack + TAIL.size());
    page += HEAD;
    page += css;
    page += MIDDLE;
    if (append_body != nullptr) {
        append_body(page, body);
    } else {
        page += body;
    }
    page += TAIL;
    return page;
}

// Runs of ASCII, most of a page, are passed over 32 bytes at a time; each other character is
// checked on its own.
bool is_valid_utf8_page(std::string_view page) {
    const auto* const data = reinterpret_cast<const unsigned char*>(page.data());
    const size_t size = page.size();
    size_t at = 0;
    while (at < size) {
#ifdef FOLVANE_PAGE_SSE2
        for (; size - at >= 32; at += 32) {
            const auto* const block = reinterpret_cast<const __m128i*>(data + at);
            const auto high_bits =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(block))) |
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(block + 1))) << 16;
            if (high_bits != 0) {
                at += static_cast<size_t>(std::countr_zero(high_bits));
                break;
            }
        }
        if (at == size) break;
#endif
        const unsigned char lead = data[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The length the lead byte claims; a byte that leads no sequence fails its check.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (size - at < length || first_invalid_utf8(page.substr(at, length))) return false;
        at += length;
    }
    return true;
}

}  // namespace folvane::renderer
