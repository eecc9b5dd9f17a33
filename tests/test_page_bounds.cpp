// The guards on the page Qt is given: what cmark-gfm made of a text, bounded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "guard_text.h"
#include "hostile_corpus.h"
#include "render_guards.h"
#include "render_guards_test_support.h"
#include "renderer.h"
#include "utf8_text.h"

namespace {

using namespace folvane::renderer;
using namespace folvane::test;
using ::testing::HasSubstr;
using ::testing::Not;

size_t count(std::string_view text, std::string_view part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// What Qt's import is super-linear in, read off a page's tags.
struct PageShape {
    size_t deepest_nesting = 0;  // block quotes, lists, divs and tables
    size_t longest_list = 0;
    size_t table_cells = 0;
};

PageShape shape_of(std::string_view html) {
    PageShape shape;
    std::vector<size_t> items;  // per open container: its list items so far
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const bool closing = html.compare(at + 1, 1, "/") == 0;
        const size_t name = at + (closing ? 2 : 1);
        const size_t name_end = html.find_first_of(" >/\n", name);
        if (name_end == std::string_view::npos) break;
        const std::string_view tag = html.substr(name, name_end - name);
        if (tag == "blockquote" || tag == "ul" || tag == "ol" || tag == "div" || tag == "table") {
            if (closing) {
                if (!items.empty()) items.pop_back();
            } else {
                items.push_back(0);
                shape.deepest_nesting = std::max(shape.deepest_nesting, items.size());
            }
        } else if (tag == "li" && !closing && !items.empty()) {
            shape.longest_list = std::max(shape.longest_list, ++items.back());
        } else if ((tag == "td" || tag == "th") && !closing) {
            ++shape.table_cells;
        }
    }
    return shape;
}

// --- the page Qt is given --------------------------------------------------------

TEST(RenderGuards, LongListsContinueInFurtherListsWithTheirNumbers) {
    const std::string html = guarded_html(corpus::long_ordered_list(2 * MAX_LIST_ITEMS + 500));
    EXPECT_EQ(count(html, "<li>"), 2 * MAX_LIST_ITEMS + 500);
    EXPECT_EQ(count(html, "<ol>"), 1u);
    EXPECT_THAT(html, HasSubstr("</ol>\n<ol start=\"1001\">"));
    EXPECT_THAT(html, HasSubstr("</ol>\n<ol start=\"2001\">"));
    EXPECT_EQ(shape_of(html).longest_list, MAX_LIST_ITEMS);

    const std::string bullets = guarded_html(corpus::long_bullet_list(MAX_LIST_ITEMS + 1));
    EXPECT_EQ(count(bullets, "<ul>"), 2u);
    EXPECT_THAT(bullets, HasSubstr("<li>item 1000</li>\n</ul>"));

    // Lists of a page with very many items in all continue sooner, the short ones too.
    const std::string busy = guarded_html(
        corpus::repeat(corpus::long_bullet_list(LIST_ITEMS_ON_BUSY_PAGES + 1) + "\n<!-- -->\n\n",
                       MAX_PAGE_LIST_ITEMS / LIST_ITEMS_ON_BUSY_PAGES));
    EXPECT_EQ(shape_of(busy).longest_list, LIST_ITEMS_ON_BUSY_PAGES);
    EXPECT_EQ(count(busy, "<ul>"), 2 * MAX_PAGE_LIST_ITEMS / LIST_ITEMS_ON_BUSY_PAGES);
}

TEST(RenderGuards, ContainersTooDeepGiveWayToTheirContent) {
    // Straight to the page bound: the text bound would stop these first.
    const Parsed quotes = parse_and_bound(corpus::nested_quotes(5 * MAX_BLOCK_NESTING));
    EXPECT_TRUE(quotes.bounded);
    EXPECT_EQ(shape_of(quotes.html()).deepest_nesting, size_t{MAX_BLOCK_NESTING});
    EXPECT_THAT(quotes.html(), HasSubstr("<p>x</p>"));

    const Parsed lists = parse_and_bound(corpus::nested_bullets_indented(MAX_BLOCK_NESTING + 3));
    const std::string html = lists.html();
    EXPECT_EQ(shape_of(html).deepest_nesting, size_t{MAX_BLOCK_NESTING});
    EXPECT_EQ(count(html, "x"), size_t{MAX_BLOCK_NESTING + 3});
    EXPECT_EQ(count(html, "\u2022 x"), 3u);  // the flattened items keep a bullet

    const std::string emphasis = guarded_html(corpus::nested_strong_emphasis(MAX_NESTING));
    EXPECT_EQ(count(emphasis, "<em>") + count(emphasis, "<strong>"), size_t{MAX_NESTING});
    EXPECT_EQ(count(emphasis, "a"), 4u * MAX_NESTING);

    const Parsed numbered = parse_and_bound(corpus::repeat("- ", MAX_BLOCK_NESTING) + "7. a\n");
    EXPECT_THAT(numbered.html(), HasSubstr("<li>7. a</li>"));
}

TEST(RenderGuards, TableCellsBeyondThePageBoundFollowAsText) {
    // 3 cells a row: the header and 1332 rows fit, row 1332 on shows as text.
    const std::string html = guarded_html(corpus::table_long(2000) + "\n" + table(2, 3));
    EXPECT_LE(shape_of(html).table_cells, MAX_TABLE_CELLS);
    EXPECT_THAT(html, HasSubstr("<td>row 1331</td>"));
    EXPECT_THAT(html, Not(HasSubstr("<td>row 1332</td>")));
    EXPECT_THAT(html, HasSubstr("<pre><code>| row 1332 | 9324 | ok |\n"));
    EXPECT_THAT(html, HasSubstr("| row 1999 | 13993 | ok |\n</code></pre>"));
    // The next table has no cell left: all of it shows as text, header included.
    EXPECT_EQ(count(html, "<table>"), 1u);
    EXPECT_THAT(html, HasSubstr("<pre><code>| a | a |\n| c | c |\n"));

    // More rows than a code box may hold follow as bare code.
    const std::string rows = render_markdown(corpus::table_long(10'000)).html;
    EXPECT_EQ(count(rows, "<table class=\"code\""), 0u);
    EXPECT_THAT(rows, HasSubstr("<pre><code>| row 1332 | 9324 | ok |\u2028| row 1333 |"));
    EXPECT_THAT(rows, HasSubstr("| row 9999 | 69993 | ok |</code></pre>"));
}

TEST(RenderGuards, WordsBeyondTheBoundGetAZeroWidthSpace) {
    const std::string word(2 * MAX_WORD_LENGTH + 5, 'a');
    const std::string broken = std::string(MAX_WORD_LENGTH, 'a') + "\u200b" +
                               std::string(MAX_WORD_LENGTH, 'a') + "\u200b" + "aaaaa";
    EXPECT_THAT(guarded_html("x " + word + " y"), HasSubstr("<p>x " + broken + " y</p>"));
    EXPECT_THAT(guarded_html("`" + word + "`"), HasSubstr("<code>" + broken + "</code>"));
    // Raw HTML around such a word shows as text; the word is broken all the same.
    const std::string raw = guarded_html("<p>" + word + "</p>");
    EXPECT_THAT(raw, HasSubstr("<p>&lt;p&gt;aaa"));
    EXPECT_EQ(count(raw, "\u200b"), 2u);
    // Hyphens after pipes are no break for Qt.
    EXPECT_EQ(count(guarded_html("a\n" + corpus::repeat("|-", MAX_WORD_LENGTH)), "\u200b"), 1u);
    // Raw HTML shown as text joins the words around it.
    EXPECT_EQ(count(guarded_html("a " + corpus::repeat("<b>", MAX_WORD_LENGTH / 2)), "\u200b"), 1u);
    // A word runs on through emphasis and other inline markup.
    EXPECT_EQ(count(guarded_html(corpus::repeat("a*b*", MAX_WORD_LENGTH * 3 / 4)), "\u200b"), 1u);
    // A character is never split.
    const std::string wide = corpus::repeat("\u00e9", MAX_WORD_LENGTH);
    EXPECT_THAT(guarded_html(wide),
                HasSubstr(corpus::repeat("\u00e9", MAX_WORD_LENGTH / 2) + "\u200b\u00e9"));
}

// How the page opens source text, and where Qt may no longer wrap it.
constexpr std::string_view SOURCE_TEXT =
    "<p style=\"white-space: pre-wrap; font-family: 'Cascadia Mono', Consolas, 'DejaVu Sans "
    "Mono', monospace\">";
constexpr std::string_view UNWRAPPED_SOURCE_TEXT =
    "</p>\n<p style=\"white-space: pre; font-family: 'Cascadia Mono', Consolas, 'DejaVu Sans "
    "Mono', monospace\">";

// The page's text with the tags dropped, entities and line separators undone.
std::string page_text(std::string_view html) {
    std::string text;
    for (size_t at = 0; at < html.size();) {
        if (html[at] == '<') {
            at = html.find('>', at) + 1;
        } else if (html.substr(at, 5) == "&amp;") {
            text += '&';
            at += 5;
        } else if (html.substr(at, 4) == "&lt;") {
            text += '<';
            at += 4;
        } else if (html.substr(at, 3) == "\u2028") {
            text += '\n';
            at += 3;
        } else {
            text += html[at++];
        }
    }
    return text;
}

TEST(RenderGuards, PastTheNodeAllowanceTheDocumentShowsAsItsSource) {
    // One-letter paragraphs: a paragraph and a text each.
    const size_t paragraphs = PAGE_NODES_BASE;
    const std::string md = corpus::repeat("a\n\n", paragraphs - 1) + "b & <c>\n";
    const std::string html = guarded_html(md);
    const size_t allowance = page_node_allowance(md.size());
    EXPECT_EQ(count(html, "<p>a</p>"), allowance / (PARAGRAPH_WEIGHT + 1));
    ASSERT_EQ(count(html, SOURCE_TEXT), 1u);
    // The rest follows line for line, blank lines kept, a new block every so
    // many lines, the last line escaped and without a trailing line end.
    const size_t start = html.find(SOURCE_TEXT) + SOURCE_TEXT.size();
    const std::string source = html.substr(start, html.find("</p>", start) + 4 - start);
    const size_t lines = 2 * (paragraphs - allowance / (PARAGRAPH_WEIGHT + 1)) - 1;
    EXPECT_EQ(count(source, "\n"), (lines - 1) / SOURCE_LINES_PER_BLOCK);
    EXPECT_EQ(count(source, "\u2028"), lines - 1 - (lines - 1) / SOURCE_LINES_PER_BLOCK);
    EXPECT_THAT(source, HasSubstr("a\u2028\u2028b &amp; &lt;c&gt;</p>"));

    // Lists give way item by item; footnote definitions stay in the page.
    const std::string items = corpus::repeat("- a\n", PAGE_NODES_BASE) + "\n[^n]\n\n[^n]: note\n";
    const std::string list = guarded_html(items);
    // The list counts one node, each item four: itself two, its paragraph and text one each.
    const size_t list_allowance = page_node_allowance(items.size());
    EXPECT_EQ(count(list, "<li>a</li>"), (list_allowance - 1) / 4);
    EXPECT_THAT(list, HasSubstr("</ul>\n" + std::string(SOURCE_TEXT) + "- a\u2028- a"));
    EXPECT_THAT(list, HasSubstr("[^n]\u2028\u2028[^n]: note</p>"));
    EXPECT_THAT(list, HasSubstr("<li id=\"fn-n\">"));

    // Headings past the cut leave the contents as well: every entry has its anchor.
    const RenderResult headings = render_markdown(corpus::tiny_headings(PAGE_NODES_BASE));
    EXPECT_LT(headings.toc.size(), size_t{PAGE_NODES_BASE});
    EXPECT_EQ(count(headings.html, "<h1 id="), headings.toc.size());
    EXPECT_THAT(headings.html, HasSubstr(std::string(SOURCE_TEXT) + "# a\u2028# a"));
}

// However large the document, the parser and the page stay within fixed bounds;
// the rest shows as source text.
TEST(RenderGuards, ALargeDocumentDenseInBlocksIsBoundedWhateverItsSize) {
    const std::string md = corpus::tiny_headings(2 * MAX_PARSE_ESTIMATE);  // a line end each
    const size_t parsed = parse_limit(md);
    EXPECT_LT(parsed, md.size());
    EXPECT_GE(parsed, md.size() / 4);
    const RenderResult page = render_markdown(md);
    // Within the node allowance, but not within the page's height.
    EXPECT_LT(MAX_PAGE_HEADINGS, MAX_PAGE_NODES / (HEADING_WEIGHT + 1));
    EXPECT_EQ(page.toc.size(), MAX_PAGE_HEADINGS);
    EXPECT_EQ(count(page.html, "<h1 id="), page.toc.size());
    EXPECT_EQ(count(page.html, SOURCE_TEXT), 1u);
    EXPECT_EQ(count(page.html, "# a"), md.size() / 4 - page.toc.size());
    // Of the source's line ends, the first MAX_SOURCE_LINES break lines (within a block or
    // between two); the rest show as pilcrows, where Qt doesn't wrap the text.
    const std::string_view tail =
        std::string_view(page.html).substr(page.html.find(SOURCE_TEXT) + SOURCE_TEXT.size());
    const size_t unwrapped = tail.find(UNWRAPPED_SOURCE_TEXT);
    ASSERT_NE(unwrapped, std::string_view::npos);
    EXPECT_EQ(count(tail, UNWRAPPED_SOURCE_TEXT), 1u);
    const std::string_view wrapped = tail.substr(0, unwrapped);
    const std::string_view rest = tail.substr(unwrapped + UNWRAPPED_SOURCE_TEXT.size());
    const std::string_view unwrapped_source = rest.substr(0, rest.find("</p>"));
    const std::string_view lines = wrapped.substr(0, wrapped.find("\u00b6"));
    EXPECT_EQ(count(lines, "\u2028") + count(lines, "\n"), MAX_SOURCE_LINES);
    // Lines that run on go unwrapped from the next block on.
    EXPECT_LT(count(wrapped, "\u00b6") * 2, MAX_BLOCK_TEXT);
    EXPECT_EQ(count(wrapped, "\u00b6") + count(unwrapped_source, "\u00b6"),
              md.size() / 4 - page.toc.size() - 1 - MAX_SOURCE_LINES);
}

TEST(RenderGuards, SourceLinesPastTheBoundRunOnWithEveryCharacterInOrder) {
    struct Case {
        const char* name;
        std::string text;
        size_t lines_left;
        std::string html;
    };
    const Case cases[] = {
        {"lines within the bound", "a\nb & <c>\r\n\nd", 5, "a\u2028b &amp; &lt;c&gt;\u2028\u2028d"},
        {"past the bound a line end is a pilcrow", "a\nb\r\nc\r\rd\n", 1,
         "a\u2028b\u00b6c\u00b6\u00b6d\u00b6"},
        {"no bound left", "x &\n\ny", 0, "x &amp;\u00b6\u00b6y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string html;
        size_t lines_left = c.lines_left;
        guards::append_source_lines(c.text, html, lines_left);
        EXPECT_EQ(html, c.html);
        EXPECT_EQ(lines_left, c.lines_left - std::min(c.lines_left, count(c.html, "\u2028")));
    }

    // Once the bytes Qt may wrap are spent, the text goes on in the element `unwrap` opens,
    // at the next line or block: nothing lost, nothing doubled.
    const std::string words = corpus::repeat("word ", MAX_BLOCK_TEXT / 5 + 10);
    const size_t first = guards::first_piece(words, MAX_BLOCK_TEXT);
    struct Spent {
        const char* name;
        std::string text;
        guards::SourceBudget budget;
        std::string html;
    };
    const Spent spent[] = {
        {"at a line end", "ab\ncd\nef & g", {5, 3}, "ab\u2028cd|U|ef &amp; g"},
        {"within a long line", words, {5, 1}, words.substr(0, first) + "|U|" + words.substr(first)},
        {"with none left to wrap", "ab\ncd", {5, 0}, "ab\u2028cd"},
        {"a tab taking eight", "\t\t\nab\ncd", {5, 16}, "\t\t|U|ab\u2028cd"},
        {"never", "ab\ncd", {5, 100}, "ab\u2028cd"},
        {"tabs spent", "\ta\t\tb\n\t<", {5, 100, 2}, "\ta\t b\u2028 &lt;"},
    };
    for (const Spent& c : spent) {
        SCOPED_TRACE(c.name);
        std::string html;
        guards::SourceBudget budget = c.budget;
        guards::append_source_lines(c.text, html, budget, "|U|");
        EXPECT_TRUE(same_text(html, c.html));
        EXPECT_EQ(budget.lines_left, c.budget.lines_left - count(c.text, "\n"));
    }

    // Short lines and runs of blank lines run on with a place to wrap every so often and
    // blocks of a bounded size; taking those out gives the text back.
    const std::string text = corpus::repeat("a\n", MAX_BLOCK_TEXT) +
                             std::string(MAX_WORD_LENGTH, '\n') + corpus::repeat("b c\n", 1000);
    std::string html;
    size_t lines_left = 0;
    guards::append_source_lines(text, html, lines_left);
    EXPECT_LE(guards::longest_word(html), 64u);
    size_t longest_block = 0;
    for (size_t start = 0, end = 0; start < html.size(); start = end + 1) {
        end = std::min(html.find('\n', start), html.size());
        longest_block = std::max(longest_block, end - start);
    }
    EXPECT_LE(longest_block, MAX_BLOCK_TEXT);
    EXPECT_GE(count(html, "\n"), 2u);
    std::string back;
    for (size_t at = 0; at < html.size(); ++at) {
        if (html.compare(at, 2, "\u00b6") == 0) {
            back += '\n';
            ++at;
        } else if (html[at] != '\n' && !(html[at] == ' ' && at > 0 && html[at - 1] != 'b')) {
            back += html[at];  // a space that isn't the text's own was added to wrap at
        }
    }
    EXPECT_TRUE(same_text(back, text));
}

TEST(RenderGuards, TextTooDenseInMarkupForTheParserShowsAsItsSource) {
    // Two estimated nodes a byte: past the bound from about 80 KB on.
    const std::string md = corpus::link_openers_then_close(200'000);
    const size_t parsed = parse_limit(md);
    EXPECT_LT(parsed, md.size() * 2 / 3);
    EXPECT_GT(parsed, md.size() / 3);
    const std::string html = guarded_html(md);
    EXPECT_EQ(count(html, SOURCE_TEXT), 1u);
    EXPECT_EQ(count(html, "["), 200'000u);  // every bracket shows, parsed or not
    EXPECT_THAT(html, HasSubstr("](</p>"));

    // Extended autolinks are a link and its text each, with no marker of their own.
    for (const std::string& links :
         {corpus::short_autolinks(1'000'000), corpus::repeat("http://a.b ", 1'000'000),
          corpus::repeat("a@b.c ", 1'000'000)}) {
        SCOPED_TRACE(links.substr(0, 12));
        EXPECT_LT(parse_limit(links), links.size());
    }

    // Never between a backslash and what it escapes.
    const std::string escaped = corpus::repeat("\\[ab", 150'001);  // passes at a "["
    const size_t at = parse_limit(escaped);
    ASSERT_LT(at, escaped.size());
    EXPECT_NE(escaped[at - 1], '\\');
}

// The guards index the page on their own walk and keep the index through the changes that
// leave it true; whatever they change, it is what a walk of the bounded page finds.
TEST(RenderGuards, TheIndexTakenOnTheWayIsTheIndexOfTheBoundedPage) {
    for (const corpus::Shape& shape : corpus::shapes()) {
        for (const size_t bytes : {size_t{3'000}, size_t{300'000}}) {
            SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(bytes));
            const std::string md = shape.make(corpus::count_for_size(shape, bytes));
            const std::optional<std::string> defused = defuse_input(md);
            const std::string_view text = defused ? std::string_view(*defused) : md;
            const ParsePlan plan = plan_parse(text);
            const Parsed parsed = parse(text.substr(0, plan.parsed_size));
            DocumentNodes nodes;
            bound_page(parsed.document.get(), text, plan, nodes);
            EXPECT_TRUE(nodes == index_nodes(parsed.document.get()));
        }
    }
}

TEST(RenderGuards, LongParagraphsContinueInFurtherParagraphs) {
    struct Case {
        const char* name;
        std::string md;
        std::string text;  // as the pieces hold it
    };
    auto trimmed = [](std::string text) { return text.substr(0, text.size() - 1); };
    const std::string words = corpus::repeat("word ", 3 * MAX_BLOCK_TEXT / 5);
    // Long words are broken first, then split between two letters.
    const std::string letters = corpus::repeat("\u00e9", MAX_WORD_LENGTH / 2);
    const std::string word = corpus::repeat(letters, 2 * MAX_BLOCK_TEXT / MAX_WORD_LENGTH);
    const std::string broken_word =
        corpus::repeat(letters + "\u200b", 2 * MAX_BLOCK_TEXT / MAX_WORD_LENGTH - 1) + letters;
    const Case cases[] = {
        {"words", words, trimmed(words)},
        {"one word of two-byte letters", word, broken_word},
        {"markup between the words", corpus::repeat("a *b* ", MAX_BLOCK_TEXT / 2),
         trimmed(corpus::repeat("a b ", MAX_BLOCK_TEXT / 2))},
        {"an item of a tight list", "- x\n- " + words, "x" + trimmed(words)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = guarded_html(c.md);
        EXPECT_TRUE(folvane::is_valid_utf8(html));
        std::string text;
        size_t pieces = 0;
        for (size_t at = html.find("<p>"); at != std::string::npos; at = html.find("<p>", at)) {
            const size_t end = html.find("</p>", at);
            const std::string piece = page_text(html.substr(at + 3, end - at - 3));
            EXPECT_LE(piece.size(), MAX_BLOCK_TEXT);
            text += piece;
            ++pieces;
            at = end;
        }
        EXPECT_GE(pieces, 2u);
        EXPECT_EQ(text.size(), c.text.size());
        EXPECT_TRUE(same_text(text, c.text));
    }
}

// A paragraph's lines hold together whatever their line ends: with CRLF a hostile text trips
// the bounds it trips with LF, and its page is the same.
TEST(RenderGuards, CrlfLinesTripTheBoundsOfLfLines) {
    struct Case {
        const char* name;
        std::string md;  // with LF line ends
        bool SourceTraits::*trait;
    };
    const Case cases[] = {
        {"a paragraph of many short lines", corpus::repeat("a b c d\n", MAX_BLOCK_TEXT / 4),
         &SourceTraits::long_blocks},
        {"emphasis nested over many lines",
         corpus::repeat("*a\n", MAX_NESTING + 8) + corpus::repeat("a*\n", MAX_NESTING + 8),
         &SourceTraits::deep_inlines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string crlf;
        for (const char ch : c.md) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        EXPECT_TRUE(source_traits(c.md).*c.trait);
        EXPECT_TRUE(source_traits(crlf).*c.trait);
        const std::string html = guarded_html(crlf);
        EXPECT_LE(count(html, "<em>"), size_t{MAX_NESTING});
        // Line breaks hold no text.
        for (size_t at = html.find("<p>"); at != std::string::npos; at = html.find("<p>", at + 1)) {
            std::string text = page_text(html.substr(at + 3, html.find("</p>", at) - at - 3));
            std::erase(text, '\n');
            EXPECT_LE(text.size(), MAX_BLOCK_TEXT);
        }
        EXPECT_TRUE(same_text(html, guarded_html(c.md)));
    }
}

TEST(RenderGuards, CodeBeyondTheBoundsLosesColourThenItsBox) {
    constexpr std::string_view BOX = "<table class=\"code\"";
    const std::string many = render_markdown(corpus::many_code_blocks(MAX_CODE_BOXES + 1)).html;
    EXPECT_EQ(count(many, BOX), MAX_CODE_BOXES);
    EXPECT_THAT(many, HasSubstr("</table>\n<pre><code>x</code></pre>"));

    const std::string line = "int x = 1; // <ok>\n";
    const std::string big = corpus::repeat(line, MAX_HIGHLIGHTED_CODE_BYTES / line.size() + 1);
    const std::string huge = corpus::repeat(line, MAX_BOXED_CODE_BYTES / line.size() + 1);
    const std::string html =
        render_markdown("```cpp\n" + big + "```\n\n```cpp\nint y;\n```\n\n```cpp\n" + huge +
                        "```\n")
            .html;
    EXPECT_EQ(count(html, BOX), 2u);                             // the huge block goes bare
    EXPECT_EQ(count(html, "class=\"language-cpp\""), 1u);        // only the small one is coloured
    EXPECT_THAT(html, HasSubstr("// &lt;ok&gt;</code></pre>"));  // no empty last line
    // Bare, its lines are line separators in blocks of SOURCE_LINES_PER_BLOCK lines.
    EXPECT_THAT(html, HasSubstr("<pre><code>int x = 1; // &lt;ok&gt;\u2028int x"));
    EXPECT_EQ(
        count(html, "\u2028int x"),
        huge.size() / line.size() - 1 - (huge.size() / line.size() - 1) / SOURCE_LINES_PER_BLOCK);
}

TEST(RenderGuards, RawHtmlBeyondTheBoundsShowsAsText) {
    const std::string anchors =
        guarded_html(corpus::repeat("<a name=\"x\"></a>\n\n", MAX_RAW_HTML_ANCHORS + 1) +
                     "Last <b>bold</b> and <i>this</i>.\n");
    EXPECT_EQ(count(anchors, "<a name=\"x\"></a>"), MAX_RAW_HTML_ANCHORS);
    EXPECT_THAT(anchors, HasSubstr("<p>&lt;a name=&quot;x&quot;&gt;</a></p>"));
    EXPECT_THAT(anchors, HasSubstr("Last <b>bold</b> and <i>this</i>."));

    const std::string deep =
        guarded_html("<div>\n" + corpus::html_div_nesting(MAX_NESTING) + "\n<span>fine</span>\n");
    EXPECT_THAT(deep, Not(HasSubstr("<div>")));
    EXPECT_THAT(deep, HasSubstr("<p>&lt;div&gt;\n&lt;div&gt;"));
    EXPECT_THAT(deep, HasSubstr("<span>fine</span>"));

    const std::string tables = guarded_html(corpus::html_table_nesting(MAX_TABLE_NESTING) + "\n" +
                                            corpus::html_table_nesting(1));
    EXPECT_EQ(count(tables, "<table>"), size_t{MAX_TABLE_NESTING});
    EXPECT_THAT(tables, HasSubstr("<p>&lt;table&gt;&lt;tr&gt;&lt;td&gt;x\n</p>"));
}

// A tag that names no HTML element is the author's text wherever it stands; the
// elements Qt knows act at any count.
TEST(RenderGuards, TagsThatNameNoElementShowAsText) {
    struct Case {
        const char* name;
        std::string md;
        std::vector<std::string> expected;  // in the page
    };
    const Case cases[] = {
        {"generics in prose, past the nesting bound",
         corpus::repeat("Returns Promise<void> now.\n\n", 2 * MAX_NESTING) +
             "This is <b>bold</b> and <i>this</i>.\n",
         {corpus::repeat("<p>Returns Promise&lt;void> now.</p>\n", 2 * MAX_NESTING),
          "This is <b>bold</b> and <i>this</i>."}},
        {"unclosed known tags in many paragraphs",
         corpus::repeat("a <b>b\n\n", 2 * MAX_NESTING),
         {corpus::repeat("<p>a <b>b</p>\n", 2 * MAX_NESTING)}},
        {"closing tags and type parameters",
         "Map<K, V> and <T> and </T> and <my-widget>.\n",
         {"Map&lt;K, V&gt; and &lt;T> and &lt;/T> and &lt;my-widget>."}},
        {"an unknown tag inside a raw HTML block",
         "<div>\n<T> <span>x</span>\n</div>\n",
         {"<div>\n&lt;T> <span>x</span>\n</div>"}},
        {"elements Qt ignores stay tags",
         "<picture><source srcset=\"a.png\"><img src=\"b.png\"></picture> <kbd>K</kbd>\n",
         {"<picture><source srcset=\"a.png\"><img src=\"b.png\"></picture> <kbd>K</kbd>"}},
        {"tags in code stay code", "`Promise<void>`\n", {"<code>Promise&lt;void&gt;</code>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = render_markdown(c.md).html;
        for (const std::string& part : c.expected) EXPECT_THAT(html, HasSubstr(part));
    }
}

// Every shape of the corpus at the size the advisories quote (or about 200 KB)
// gives a page whose nesting, lists and tables stay within the bounds.
TEST(RenderGuards, HostileShapesYieldBoundedPages) {
    for (const corpus::Shape& shape : corpus::shapes()) {
        SCOPED_TRACE(std::string(shape.name));
        const size_t size = shape.reported_count != 0 ? shape.reported_count
                                                      : corpus::count_for_size(shape, 200'000);
        const std::string md = shape.make(size);
        const std::string html = guarded_html(md);
        const PageShape page = shape_of(html);
        EXPECT_LE(page.deepest_nesting, 2u * MAX_NESTING);  // Markdown's and raw HTML's
        EXPECT_LE(page.longest_list, MAX_LIST_ITEMS);
        EXPECT_LE(page.table_cells,
                  MAX_TABLE_CELLS + page_node_allowance(md.size()) / RAW_TABLE_CELL_WEIGHT);
        EXPECT_LE(count(html, " id=\""), MAX_FOOTNOTES + MAX_FOOTNOTE_REFERENCES);
        EXPECT_LE(html.size(), 20 * md.size() + 10'000);
    }
}

}  // namespace
