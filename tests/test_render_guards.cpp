#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "emoji.h"
#include "guard_text.h"
#include "hostile_corpus.h"
#include "parse_estimate.h"
#include "render_guards.h"
#include "renderer.h"
#include "utf8_text.h"

namespace {

namespace corpus = folvane::hostile_corpus;
using namespace folvane::renderer;
using ::testing::HasSubstr;
using ::testing::Not;

// The renderer's converter set-up.
constexpr int OPTIONS = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES |
                        CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_VALIDATE_UTF8;
constexpr const char* EXTENSIONS[] = {"table", "strikethrough", "tasklist", "autolink",
                                      "tagfilter"};

struct Parsed {
    std::unique_ptr<cmark_parser, void (*)(cmark_parser*)> parser{nullptr, cmark_parser_free};
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> document{nullptr, cmark_node_free};
    bool bounded = false;

    std::string html() const {
        char* rendered = cmark_render_html(document.get(), OPTIONS,
                                           cmark_parser_get_syntax_extensions(parser.get()));
        std::string text = rendered;
        cmark_get_default_mem_allocator()->free(rendered);
        return text;
    }
};

Parsed parse(std::string_view md) {
    cmark_gfm_core_extensions_ensure_registered();
    Parsed parsed;
    parsed.parser.reset(cmark_parser_new(OPTIONS));
    for (const char* name : EXTENSIONS) {
        cmark_parser_attach_syntax_extension(parsed.parser.get(),
                                             cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parsed.parser.get(), md.data(), md.size());
    parsed.document.reset(cmark_parser_finish(parsed.parser.get()));
    return parsed;
}

Parsed parse_and_bound(std::string_view md) {
    const size_t parsed_size = parse_limit(md);
    Parsed parsed = parse(md.substr(0, parsed_size));
    parsed.bounded = bound_page(parsed.document.get(), md, parsed_size);
    return parsed;
}

// The body as the renderer converts it: the text defused, the page bounded.
std::string guarded_html(std::string_view md) {
    const std::optional<std::string> defused = defuse_input(md);
    return parse_and_bound(defused ? *defused : md).html();
}

// Long texts compare by their first difference, so a failure stays readable.
::testing::AssertionResult same_text(std::string_view actual, std::string_view expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const size_t at = static_cast<size_t>(
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
        actual.begin());
    const size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
           << at << ":\n  actual:   ..." << actual.substr(from, 80) << "\n  expected: ..."
           << expected.substr(from, 80);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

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

// The sample document and the test fixtures (the fuzzing seeds are hostile on purpose).
std::vector<std::filesystem::path> ordinary_documents() {
    const std::filesystem::path fixtures = FOLVANE_TEST_FIXTURES;
    std::vector<std::filesystem::path> documents = {fixtures / ".." / ".." / "docs" / "sample.md"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixtures)) {
        if (entry.path().extension() == ".md") documents.push_back(entry.path());
    }
    return documents;
}

// --- ordinary documents ------------------------------------------------------

TEST(RenderGuards, OrdinaryDocumentsRenderByteForByteAsWithoutGuards) {
    const auto documents = ordinary_documents();
    ASSERT_GE(documents.size(), 2u);
    for (const auto& path : documents) {
        SCOPED_TRACE(path.string());
        const std::string md = read_file(path);
        ASSERT_FALSE(md.empty());
        EXPECT_FALSE(defuse_input(md).has_value());
        EXPECT_EQ(parse_limit(md), md.size());
        const Parsed bounded = parse_and_bound(md);
        EXPECT_FALSE(bounded.bounded);
        EXPECT_TRUE(same_text(bounded.html(), parse(md).html()));
    }
}

std::string table(size_t columns, size_t rows) {
    std::string text = corpus::table_wide_header(columns);
    for (size_t row = 0; row < rows; ++row) text += corpus::repeat("| c ", columns) + "|\n";
    return text;
}

TEST(RenderGuards, ShapesJustWithinEveryBoundAreLeftAlone) {
    struct Case {
        const char* name;
        std::string md;
        bool page_bounded = false;  // within the parser bounds only
    };
    const Case cases[] = {
        {"block quotes as deep as the bound", corpus::nested_quotes(MAX_BLOCK_NESTING)},
        {"bullets as deep as the bound on one line", corpus::nested_bullets(MAX_BLOCK_NESTING)},
        {"numbered items as deep as the bound", corpus::nested_ordered(MAX_BLOCK_NESTING)},
        {"lists indented as deep as the bound", corpus::nested_bullets_indented(MAX_BLOCK_NESTING)},
        {"quotes and lists mixed up to the bound",
         corpus::repeat("> - ", MAX_BLOCK_NESTING / 2) + "x"},
        {"emphasis nested as deep as the bound", corpus::nested_strong_emphasis(MAX_NESTING / 2)},
        {"a rule of spaced dashes longer than the bound",
         "a\n\n" + corpus::repeat("- ", 2 * MAX_BLOCK_NESTING) + "\n"},
        {"a table as wide as the bound", table(MAX_TABLE_COLUMNS, 2)},
        {"a padded table of as many cells as the bound",
         corpus::table_wide_header(100) + corpus::repeat("x\n", MAX_PARSED_TABLE_CELLS / 100 - 2),
         true},
        {"a line of pipes that is no table row",
         "```\n" + corpus::repeat("a||b", 4000) + "\n```\n"},
        {"as many footnotes and references as the bounds", corpus::footnotes(MAX_FOOTNOTES)},
        {"regular expressions beside a footnote",
         "`[^a-z]` " + corpus::repeat("[^a-z] ", 2 * MAX_FOOTNOTE_REFERENCES) +
             "[^n]\n\n[^n]: x\n"},
        {"a list as long as the bound", corpus::long_ordered_list(MAX_LIST_ITEMS)},
        {"a task list as long as the bound", corpus::long_task_list(MAX_LIST_ITEMS)},
        {"as many list items on a page as the bound",
         corpus::repeat(corpus::long_bullet_list(MAX_LIST_ITEMS) + "\n<!-- -->\n\n",
                        MAX_PAGE_LIST_ITEMS / MAX_LIST_ITEMS)},
        {"tables of as many cells as the bound",
         table(4, MAX_TABLE_CELLS / 8 - 1) + "\n" + table(4, MAX_TABLE_CELLS / 8 - 1)},
        {"raw HTML of thousands of tags",
         corpus::repeat("<p>x</p>\n", 5'000) + "\n" + corpus::repeat("a <b>b</b>\n\n", 2'500)},
        {"a README's contributors table of 250 people", corpus::contributors_table(250)},
        {"as many raw anchors as the bound",
         corpus::repeat("<a name=\"x\"></a>\n\n", MAX_RAW_HTML_ANCHORS)},
        {"unclosed inline tags in many paragraphs", corpus::repeat("a <b>b\n\n", 100)},
        {"raw HTML nested as deep as the bound",
         corpus::repeat("<div>", MAX_NESTING) + "x" + corpus::repeat("</div>", MAX_NESTING)},
        {"raw HTML tables nested as deep as the bound, twice",
         corpus::repeat(corpus::html_table_nesting(MAX_TABLE_NESTING) +
                            corpus::repeat("</td></tr></table>", MAX_TABLE_NESTING) + "\n\n",
                        2)},
        {"a raw HTML list without end tags",
         "<ul>\n" + corpus::repeat("<li>item\n", 500) + "</ul>\n"},
        {"as many image openers in a paragraph as the bound",
         corpus::repeat("![a](b) ", MAX_IMAGES_PER_PARAGRAPH)},
        {"one image in each of many list items",
         corpus::repeat("- ![a](b)\n", 2 * MAX_IMAGES_PER_PARAGRAPH)},
        {"one image in each of many table rows",
         "| a |\n|---|\n" + corpus::repeat("| ![a](b) |\n", 2 * MAX_IMAGES_PER_PARAGRAPH)},
        {"image openers in fenced code",
         "```md\n" + corpus::repeat("![a ", 2 * MAX_IMAGES_PER_PARAGRAPH) + "\n```\n"},
        {"a word as long as the bound", std::string(MAX_WORD_LENGTH, 'a')},
        {"as many code blocks as the bound", corpus::repeat("```\nx\n```\n", MAX_CODE_BOXES)},
        {"as much coloured and boxed code as the bounds",
         "```cpp\n" + std::string(MAX_HIGHLIGHTED_CODE_BYTES - 1, 'x') + "\n```\n\n```\n" +
             std::string(MAX_BOXED_CODE_BYTES - MAX_HIGHLIGHTED_CODE_BYTES - 1, 'x') + "\n```\n"},
        {"a long run that Qt can break", corpus::repeat("\u4e2d\u6587", MAX_WORD_LENGTH)},
        {"a paragraph as long as the bound", corpus::repeat("word ", MAX_BLOCK_TEXT / 5)},
        {"two megabytes of prose dense with markup", corpus::prose(15'000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(defuse_input(c.md).has_value());
        if (c.page_bounded) continue;
        const Parsed bounded = parse_and_bound(c.md);
        EXPECT_FALSE(bounded.bounded);
        EXPECT_TRUE(same_text(bounded.html(), parse(c.md).html()));
    }
}

// --- the text cmark-gfm is given ----------------------------------------------

TEST(RenderGuards, TextBeyondAParserBoundTurnsLiteralThere) {
    struct Case {
        const char* name;
        std::string md;
        std::string expected;  // the defused text
    };
    const std::string deep_quote = corpus::repeat("> ", MAX_BLOCK_NESTING);
    const std::string deep_bullet = corpus::repeat("- ", MAX_BLOCK_NESTING);
    const std::string indent = std::string(2 * MAX_BLOCK_NESTING, ' ');
    const std::string wide_row = corpus::repeat("|-", MAX_TABLE_COLUMNS + 1) + "|\n";
    const std::string escaped_wide_row = corpus::repeat("\\|-", MAX_TABLE_COLUMNS + 1) + "\\|\n";
    const std::string padded_header = corpus::table_wide_header(100);
    const Case cases[] = {
        {"a block quote marker", deep_quote + "> x\n", deep_quote + "\\> x\n"},
        {"a quote marker without spaces", corpus::repeat(">", MAX_BLOCK_NESTING + 2) + "[[",
         corpus::repeat(">", MAX_BLOCK_NESTING) + "\\>>[["},
        {"a bullet", deep_bullet + "- - x\n", deep_bullet + "\\- - x\n"},
        {"a number's delimiter", corpus::repeat("1. ", MAX_BLOCK_NESTING) + "12. x",
         corpus::repeat("1. ", MAX_BLOCK_NESTING) + "12\\. x"},
        {"a list indented too deep", corpus::nested_bullets_indented(MAX_BLOCK_NESTING + 1),
         corpus::nested_bullets_indented(MAX_BLOCK_NESTING) + indent + "\\- x\n"},
        {"a delimiter row too wide", "a|b\n" + wide_row, "a|b\n" + escaped_wide_row},
        {"a table row too wide", "a|b\n-|-\n" + wide_row + "c|d\n",
         "a|b\n-|-\n" + escaped_wide_row + "c|d\n"},
        {"a table whose padding would explode",
         padded_header + corpus::repeat("x\n", MAX_PARSED_TABLE_CELLS / 100),
         padded_header + corpus::repeat("x\n", MAX_PARSED_TABLE_CELLS / 100 - 2) + "\nx\nx\n"},
        {"a footnote definition", corpus::footnote_definitions_unused(MAX_FOOTNOTES + 1),
         corpus::footnote_definitions_unused(MAX_FOOTNOTES) + "\\[^1000]: x\n"},
        {"a footnote reference",
         corpus::repeat("[^n] ", MAX_FOOTNOTE_REFERENCES + 1) + "\n\n[^n]: x\n",
         corpus::repeat("[^n] ", MAX_FOOTNOTE_REFERENCES) + "\\[^n] \n\n[^n]: x\n"},
        {"an image opener", corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH + 1) + "[]()",
         corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH) + "!\\[a []()"},
        {"image openers that are footnote openers too, escaped once",
         corpus::repeat("![^a ", MAX_IMAGES_PER_PARAGRAPH + 1),
         corpus::repeat("!\\[^a ", MAX_IMAGES_PER_PARAGRAPH + 1)},
        {"image openers after a fence in raw HTML",
         "<div>\n```\n\n" + corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH + 1),
         "<div>\n```\n\n" + corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH) + "!\\[a "},
        {"image openers after a fence that ended with its list item",
         "- a\n  ```\n" + corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH + 1),
         "- a\n  ```\n" + corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH) + "!\\[a "},
        {"a footnote reference that looks like a definition",
         "x " + corpus::repeat("[^n]: ", MAX_FOOTNOTE_REFERENCES + 1) + "\n\n[^n]: x\n",
         "x " + corpus::repeat("[^n]: ", MAX_FOOTNOTE_REFERENCES) + "\\[^n]: \n\n[^n]: x\n"},
        {"image openers after a capped marker",
         deep_quote + ">" + corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH + 1),
         deep_quote + "\\>" + corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH) + "!\\[a "},
        {"lines ending in CR alone", corpus::repeat("> ", MAX_BLOCK_NESTING + 1) + "x\r",
         deep_quote + "\\> x\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> defused = defuse_input(c.md);
        ASSERT_TRUE(defused.has_value());
        EXPECT_TRUE(same_text(*defused, c.expected));
    }
}

// Code of every kind reaches the page as written, whatever bound applies to the text
// around it: the guards' backslashes would show in it.
TEST(RenderGuards, CodeKeepsItsTextWhateverTheBounds) {
    struct Case {
        const char* name;
        std::string md;
        std::string code;  // as the page must show it, escaped for HTML
    };
    const std::string many_references =
        corpus::repeat("[^n] ", MAX_FOOTNOTE_REFERENCES + 1) + "\n\n[^n]: x\n\n";
    const std::string openers = corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH + 1);
    const Case cases[] = {
        {"a footnote opener in inline code", "Use `[^abc` here.\n", "<code>[^abc</code>"},
        {"inline code over two lines", "Use `[^abc\nmore` here.\n", "<code>[^abc more</code>"},
        {"inline code of two backticks", "Use ``[^a ` b`` here.\n", "<code>[^a ` b</code>"},
        {"indented code", "Text\n\n    [^abc\n", "[^abc</pre>"},
        {"indented code after a heading", "# Title\n    [^abc\n", "[^abc</pre>"},
        {"indented code in a list item", "- item\n\n      [^abc\n", "[^abc</pre>"},
        {"a list item that starts with indented code", "-     [^abc\n", "[^abc</pre>"},
        {"indented code in a block quote", "> a\n>\n>     [^abc\n", "[^abc</pre>"},
        {"a fence in a list item", "- item\n\n  ```\n  [^abc\n  ```\n", "[^abc</pre>"},
        {"a fence on a list item's line", "1. ```\n   [^abc\n   ```\n", "[^abc</pre>"},
        {"a fence in a block quote", "> ```\n> [^abc\n> ```\n", "[^abc</pre>"},
        {"a fence in a quote in a list item", "- > ```\n  > [^abc\n  > ```\n", "[^abc</pre>"},
        {"image openers past the bound in inline code", "`" + openers + "`\n",
         "<code>" + openers + "</code>"},
        {"a footnote reference past the bound in a list's fence",
         many_references + "- x\n\n  ```\n  [^n]\n  ```\n", "[^n]</pre>"},
        {"a footnote reference past the bound in inline code", many_references + "`[^n]`\n",
         "<code>[^n]</code>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = render_markdown(c.md).html;
        EXPECT_THAT(html, HasSubstr(c.code));
        const size_t code = std::min(html.find("<code"), html.find("<pre"));
        ASSERT_NE(code, std::string::npos);
        EXPECT_EQ(html.find('\\', code), std::string::npos) << html.substr(code, 200);
    }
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
    // between two); the rest show as pilcrows. Past MAX_WRAPPED_SOURCE_BYTES the text goes
    // on where Qt doesn't wrap it.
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
    EXPECT_GE(count(wrapped, "# a") * 3, MAX_WRAPPED_SOURCE_BYTES);
    EXPECT_LT(count(wrapped, "# a") * 3, MAX_WRAPPED_SOURCE_BYTES + MAX_BLOCK_TEXT);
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

// The pass before parsing finds the parse limit and the traits of what is parsed at once.
TEST(RenderGuards, ThePlanOfTheParseIsWhatItsPartsFindApart) {
    const std::string past_bound = corpus::link_openers_then_close(200'000);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"prose", corpus::prose(1'000)},
        {"markup past the bound", past_bound},
        {"markup inside words of other scripts", corpus::repeat("\u00e9[*_ ", 100'000)},
        {"a long word of another script", corpus::repeat("\u4e2d", 3'000)},
        {"cut after a backslash", corpus::repeat("\\[ab", 150'001)},
        {"raw HTML and long lines", corpus::repeat("<span>x</span> <Foo> ", 2'000)},
        {"autolinks past the bound", corpus::short_autolinks(1'000'000)},
        {"autolinks of every kind within it",
         corpus::repeat("www.a.b http://c.d e@f.g WWW.h ", 9'000)},
    };
    for (const auto& [name, md] : cases) {
        SCOPED_TRACE(name);
        const ParsePlan plan = plan_parse(md);
        EXPECT_EQ(plan.parsed_size, parse_limit(md));
        EXPECT_EQ(plan.traits, source_traits(std::string_view(md).substr(0, plan.parsed_size)));
    }
}

// The one pass over the source takes runs of plain bytes at once; what it finds is what
// a look at every byte finds.
TEST(RenderGuards, TheSourceScanMeasuresAsALookAtEveryByte) {
    const std::string bound(MAX_WORD_LENGTH, 'a');
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a word at the bound", "x " + bound + " y"},
        {"a word past the bound", "x " + bound + "b y"},
        {"a word past the bound at the end", "x\n" + bound + "b"},
        {"a word past the bound at the start", bound + "b\tx"},
        {"words cut by tabs and runs of spaces", bound + "\t" + bound + "    " + bound},
        {"words cut by line ends of every kind", bound + "\r\n" + bound + "\r" + bound + "\n"},
        {"markup inside a long word", corpus::repeat("a*b_c`d[e]f!g<h&i\\j~", MAX_WORD_LENGTH)},
        {"autolinks inside a long word", corpus::repeat("www.a:b@c", MAX_WORD_LENGTH)},
        {"autolinks between spaces", corpus::repeat("www.a http://b c@d  ", 1'000)},
        {"other scripts inside a long word", corpus::repeat("a\u00e9*", MAX_WORD_LENGTH)},
        {"spaces only", std::string(3'000, ' ')},
        {"colons and references on lines of every kind",
         "a: b\r\n:c\r&amp;\n\n\u00e9:\u00e9&x\nhttp://a :b: c\r\n\r\nx::\n&\n:a\\_b\\:\n"
         ":\u00e9: :A: a:b\r:+1:\n12:30 :x-y:"},
        {"prose", corpus::prose(1'000)},
    };
    for (const auto& [name, md] : cases) {
        SCOPED_TRACE(name);
        const ParsePlan plan = plan_parse(md);
        size_t estimate = 0;
        for (size_t at = 0; at < md.size(); ++at) estimate += guards::parse_nodes_at(md, at);
        EXPECT_EQ(plan.parse_estimate, estimate);
        EXPECT_EQ(plan.traits.long_word, guards::longest_word(md) > MAX_WORD_LENGTH);
        const SourceLines& lines = plan.lines;
        ASSERT_EQ(lines.begin_of(lines.count()), md.size());
        // A line may hold a shortcode where it holds a character reference, or two colons
        // with only name characters and escapes between them.
        const auto may_hold_shortcode = [&](size_t line) {
            const std::string_view text = std::string_view(md).substr(
                lines.begin_of(line), lines.begin_of(line + 1) - lines.begin_of(line));
            if (text.find('&') != std::string_view::npos) return true;
            for (size_t colon = text.find(':'); colon != std::string_view::npos;) {
                const size_t next = text.find(':', colon + 1);
                if (next == std::string_view::npos) break;
                const std::string_view between = text.substr(colon + 1, next - colon - 1);
                if (!between.empty() && std::ranges::all_of(between, [](char c) {
                        return is_shortcode_name_char(c) || c == '\\';
                    })) {
                    return true;
                }
                colon = next;
            }
            return false;
        };
        for (size_t first = 1; first <= std::min<size_t>(lines.count(), 40); ++first) {
            bool any = false;
            for (size_t last = first; last <= std::min(lines.count(), first + 2); ++last) {
                any = any || may_hold_shortcode(last - 1);
                EXPECT_EQ(lines.may_hold_shortcode(static_cast<int>(first), static_cast<int>(last)),
                          any)
                    << "lines " << first << " to " << last;
            }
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
