// The bounds on what Qt's layout pays for by the character: shapes whose text costs Qt far
// more than ordinary text show plainly past their bound, and their text stays in order.
#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "hostile_corpus.h"
#include "page_emoji.h"
#include "page_height.h"
#include "render_guards.h"
#include "render_guards_test_support.h"
#include "renderer.h"

namespace {

using namespace folvane::renderer;
using folvane::test::parse;
using folvane::test::Parsed;
namespace corpus = folvane::hostile_corpus;

size_t count(std::string_view text, std::string_view part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

size_t colour_emoji(std::string_view html) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(html.data());
    const auto size = static_cast<int64_t>(html.size());
    size_t found = 0;
    for (int64_t at = 0; at < size;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, size, c);
        found += c >= 0 && guards::is_colour_emoji(static_cast<char32_t>(c)) ? 1 : 0;
    }
    return found;
}

TEST(RenderGuards, EmojiPastThePagesAllowanceShowAsWhiteSquares) {
    const std::string woman = "\U0001F469";
    const std::string square = "\u25a1";
    struct Case {
        const char* name;
        std::string md;
        size_t squares;
        std::string kept;  // in the page as written
    };
    const Case cases[] = {
        {"as many as the allowance", corpus::repeat(woman + " ", MAX_PAGE_EMOJI), 0,
         woman + " " + woman},
        {"a run of joined emoji", corpus::zwj_emoji_run(MAX_PAGE_EMOJI + 10), 11,
         woman + "\u200d" + square + square},
        {"emoji in their emoji style", corpus::repeat("\u2705\ufe0f ", MAX_PAGE_EMOJI + 2), 2,
         "\u2705\ufe0f " + square + " " + square},
        {"shortcodes", corpus::repeat(":smile: ", MAX_PAGE_EMOJI + 3), 3, square + " " + square},
        {"in raw links past it, their targets kept",
         corpus::repeat("<a href=\"" + woman + ".md\">" + woman + "</a> ", MAX_PAGE_EMOJI + 2), 2,
         "<a href=\"" + woman + ".md\">" + square + "</a>"},
        {"in code too", "```\n" + corpus::repeat(woman + "\n", MAX_PAGE_EMOJI + 1) + "```\n", 1,
         square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = render_markdown(c.md).html;
        // Joiners and selectors stay with the emoji shown.
        EXPECT_EQ(count(html, "\u200d"), std::min(count(c.md, "\u200d"), MAX_PAGE_EMOJI));
        EXPECT_EQ(count(html, "\ufe0f"), std::min(count(c.md, "\ufe0f"), MAX_PAGE_EMOJI));
        EXPECT_EQ(count(html, square), c.squares);
        // Targets keep theirs.
        EXPECT_EQ(colour_emoji(html) - count(html, "href=\"" + woman), MAX_PAGE_EMOJI);
        EXPECT_NE(html.find(c.kept), std::string::npos);
    }
}

TEST(RenderGuards, TabsPastThePagesAllowanceShowAsSpaces) {
    constexpr size_t TABS_A_LINE = 5'000;  // as the shape's lines hold
    constexpr size_t LINES = MAX_SOURCE_TABS / TABS_A_LINE + 2;
    struct Case {
        const char* name;
        std::string md;
    };
    const Case cases[] = {
        {"bare code", corpus::tabs_before_item(LINES)},
        {"source text past the node allowance",
         corpus::tiny_paragraphs(PAGE_NODES_BASE) + corpus::tabs_before_item(LINES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = render_markdown(c.md).html;
        const std::string_view body = std::string_view(html).substr(html.find("<body>"));
        EXPECT_EQ(count(body, "\t"), MAX_SOURCE_TABS);
        EXPECT_EQ(count(body, "- x"), LINES);
        // Code loses a tab of indentation.
        EXPECT_NE(body.find(std::string(TABS_A_LINE - 1, ' ') + "- x"), std::string::npos);
    }
}

// The estimate of the page's height, against a small allowance: text wraps in a column
// narrowed by every level of lists and quotes around it, and each block takes a line at least.
TEST(RenderGuards, PastThePagesHeightTheDocumentShowsAsSource) {
    constexpr double ALLOWED = 3'000.0;
    const std::string words = corpus::repeat("word ", 2'000);  // 10 KB: 2,800 px at the top
    struct Case {
        const char* name;
        std::string md;
        int cut_line;  // of the block past the allowance, or 0
    };
    const Case cases[] = {
        {"a long paragraph", words + "\n\n```\n" + words + "\n```\n", 0},
        {"the same paragraph 12 lists deep", "x\n\n" + corpus::repeat("- ", 12) + words, 3},
        {"the same paragraph in quotes", "x\n\n" + corpus::repeat("> ", 12) + words, 3},
        {"many short blocks", corpus::tiny_paragraphs(100), 151},
        {"footnotes", corpus::repeat("[^1]", 100) + "\n\n[^1]: " + words + "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = parse(c.md);
        const ParsePlan plan = plan_parse(c.md);
        cmark_node* cut =
            guards::block_past_page_height(parsed.document.get(), plan.lines, ALLOWED);
        EXPECT_EQ(cut != nullptr ? cmark_node_get_start_line(cut) : 0, c.cut_line);
    }

    // 7 MB 12 lists deep would be some 5.5 million px: from there on it is source text.
    const std::string deep = corpus::repeat("- ", MAX_BLOCK_NESTING) + corpus::long_line(1'400'000);
    const std::string html = render_markdown(deep).html;
    const std::string_view body = std::string_view(html).substr(html.find("<body>"));
    EXPECT_EQ(count(body, "<li>"), 0u);
    EXPECT_EQ(count(body, "<p style=\"white-space: pre-wrap; font-family:"), 1u);
    EXPECT_EQ(count(body, "word "), 1'400'000u);
}

}  // namespace
