// The guards on the text cmark-gfm is given; the page's bounds are tested beside, in
// test_page_bounds.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "emoji.h"
#include "guard_text.h"
#include "hostile_corpus.h"
#include "parse_estimate.h"
#include "render_guards.h"
#include "render_guards_test_support.h"
#include "renderer.h"

namespace {

using namespace folvane::renderer;
using namespace folvane::test;
using ::testing::HasSubstr;

// Binary mode hands the bytes over as stored, so CRLF line ends reach the guards unchanged on
// platforms whose text mode would translate them. A file that can't be opened raises no error
// here: the result is an empty string, which the calling test turns into a failure.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The sample document and the test fixtures (the fuzzing seeds are hostile on purpose).
std::vector<std::filesystem::path> ordinary_documents() {
    // The fixture directory comes from a macro that must be defined when this file is compiled;
    // the sample document is found relative to it, two levels up.
    const std::filesystem::path fixtures = FOLVANE_TEST_FIXTURES;
    // The sample is listed without a look at whether it exists. If it is missing, its empty text
    // fails the test under its own path.
    std::vector<std::filesystem::path> documents = {fixtures / ".." / ".." / "docs" / "sample.md"};
    // This form of the iterator throws when the directory can't be opened, and its order is
    // unspecified, so nothing may depend on which fixture comes first.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixtures)) {
        // The comparison is exact: a fixture ending in ".MD" or ".markdown" would be passed over
        // silently.
        if (entry.path().extension() == ".md") documents.push_back(entry.path());
    }
    return documents;
}

// --- ordinary documents ------------------------------------------------------

TEST(RenderGuards, OrdinaryDocumentsRenderByteForByteAsWithoutGuards) {
    const auto documents = ordinary_documents();
    // The sample is in the list whatever the fixture directory holds, so two is the least that
    // proves at least one fixture was found as well.
    ASSERT_GE(documents.size(), 2u);
    for (const auto& path : documents) {
        SCOPED_TRACE(path.string());
        const std::string md = read_file(path);
        // Empty text would satisfy the checks below without testing anything, so an unread file
        // has to stop the test here.
        ASSERT_FALSE(md.empty());
        // No value means that the guards changed nothing; a defused copy is returned just when
        // something had to be made literal.
        EXPECT_FALSE(defuse_input(md).has_value());
        EXPECT_EQ(parse_limit(md), md.size());
        const Parsed bounded = parse_and_bound(md);
        EXPECT_FALSE(bounded.bounded);
        // The flag above tells only what the guards report. Comparing with the HTML of a plain
        // parse also catches a change made without setting it.
        EXPECT_TRUE(same_text(bounded.html(), parse(md).html()));
    }
}

// Pins the near side of the bounds: a guard that fires at its bound rather than past it fails
// here, while TextBeyondAParserBoundTurnsLiteralThere pins the far side. An input at a bound must
// come back from defuse_input without a value and render as it does unguarded.
TEST(RenderGuards, ShapesJustWithinEveryBoundAreLeftAlone) {
    struct Case {
        const char* name;
        std::string md;
        // Set where the parser's input must stay as it is although the page made from it may be
        // cut; such a case is checked against defuse_input alone.
        bool page_bounded = false;  // within the parser bounds only
    };
    // Sizes are worked out to land on the bound. "> - " opens two levels, so MAX_BLOCK_NESTING / 2
    // of them reach it. "word " is five bytes, hence MAX_BLOCK_TEXT / 5. The two code blocks hold
    // MAX_HIGHLIGHTED_CODE_BYTES - 1 and MAX_BOXED_CODE_BYTES - MAX_HIGHLIGHTED_CODE_BYTES - 1
    // characters, each with a newline before its closing fence, which together make exactly
    // MAX_BOXED_CODE_BYTES. Other cases go past a number on purpose with text that doesn't count
    // towards it: a line of spaced dashes is a rule and opens no list, and image openers in a
    // fence are code.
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
        // The comparison below would fail for such a case, as its page may rightly differ from the
        // unguarded one.
        if (c.page_bounded) continue;
        const Parsed bounded = parse_and_bound(c.md);
        EXPECT_FALSE(bounded.bounded);
        EXPECT_TRUE(same_text(bounded.html(), parse(c.md).html()));
    }
}

// --- the text cmark-gfm is given ----------------------------------------------

TEST(RenderGuards, TextBeyondAParserBoundTurnsLiteralThere) {
    // Here md goes past a bound, often by a single construct, and the expected text is spelled out
    // in full, so a backslash too many, too few or in another place fails.
    struct Case {
        const char* name;
        std::string md;
        std::string expected;  // the defused text
    };
    // Uses up the whole nesting allowance, which makes whatever marker follows it the first one
    // too deep.
    const std::string deep_quote = corpus::repeat("> ", MAX_BLOCK_NESTING);
    const std::string deep_bullet = corpus::repeat("- ", MAX_BLOCK_NESTING);
    // Two spaces for each level above: the indentation of the first bullet past the bound, which
    // must keep its spaces and have just its marker escaped.
    const std::string indent = std::string(2 * MAX_BLOCK_NESTING, ' ');
    // One cell more than allowed. Made of dashes, the row can stand as a delimiter row or as a row
    // of the table's body, and it is used as both below.
    const std::string wide_row = corpus::repeat("|-", MAX_TABLE_COLUMNS + 1) + "|\n";
    // Each pipe is escaped, the closing one too, since an escaped pipe doesn't separate cells and
    // one left bare still would.
    const std::string escaped_wide_row = corpus::repeat("\\|-", MAX_TABLE_COLUMNS + 1) + "\\|\n";
    // Rows of a single "x" under this header are padded to 100 cells each. Of the
    // MAX_PARSED_TABLE_CELLS / 100 rows that the bound allows, the header text takes two, so the
    // blank line that ends the table is expected after two fewer rows of "x".
    const std::string padded_header = corpus::table_wide_header(100);
    // The backslash goes where Markdown honours it: before a quote marker or bullet, but after the
    // digits in "12\.", as a digit can't be escaped, and between "!" and "[" for an image. With
    // two quote markers too many, one backslash is enough, because the rest of the line is then
    // plain text. An opener that is both image and footnote gets one backslash, not two. The label
    // 1000 in the footnote definition case is written out, so it has to change along with
    // MAX_FOOTNOTES.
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
        {"an open footnote label after a footnote definition that ends a paragraph",
         "Use `abc\n[^x]: more [^open` here\n", "Use `abc\n[^x]: more \\[^open` here\n"},
        {"lines ending in CR alone", corpus::repeat("> ", MAX_BLOCK_NESTING + 1) + "x\r",
         deep_quote + "\\> x\r"},
    };
    // The two fence cases check that the guards follow block structure. A blank line ends the
    // "<div>" block, so the fence inside it never opened code; an unindented line ends the list
    // item and the fence within it. In both, the image openers that follow are ordinary text and
    // count towards their bound.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> defused = defuse_input(c.md);
        // Stops the test before the value is read, as there is none when nothing was defused.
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
    // Spends the reference allowance before the code begins, so a "[^n]" inside the code would be
    // escaped if it were counted. The blank line at the end makes what follows a block of its own.
    const std::string many_references =
        corpus::repeat("[^n] ", MAX_FOOTNOTE_REFERENCES + 1) + "\n\n[^n]: x\n\n";
    // One opener past the bound: taken for text rather than code, the last would gain a backslash.
    const std::string openers = corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH + 1);
    // An unclosed "[^" in prose gets a backslash, which makes it a good probe for code the guards
    // fail to recognise. The shapes follow CommonMark's rules: a line end within inline code
    // becomes a space, so "[^abc\nmore" shows as "[^abc more"; in "-     [^abc" one of the five
    // spaces belongs to the bullet and the other four make indented code; a heading, unlike a
    // paragraph, can be followed by indented code without a blank line; and a single backtick
    // doesn't close a span opened by two.
    const Case cases[] = {
        {"a footnote opener in inline code", "Use `[^abc` here.\n", "<code>[^abc</code>"},
        {"inline code over two lines", "Use `[^abc\nmore` here.\n", "<code>[^abc more</code>"},
        {"inline code over two lines, the opener on the second", "Use `abc\nx [^more` here.\n",
         "<code>abc x [^more</code>"},
        {"inline code over two lines, the second starting with the opener",
         "Use `abc\n[^more` here.\n", "<code>abc [^more</code>"},
        {"the same with a bracket in the label and CRLF lines", "Use `abc\r\n[^a[b] more` here.\r\n",
         "<code>abc [^a[b] more</code>"},
        {"the same with CRLF lines, after a paragraph without an opener",
         "Before `x`.\r\n\r\nUse `abc\r\nx [^more` here.\r\n", "<code>abc x [^more</code>"},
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
        // Renders all the way to HTML, since what matters is the code a reader sees rather than
        // the text handed to the parser.
        const std::string html = render_markdown(c.md).html;
        EXPECT_THAT(html, HasSubstr(c.code));
        // A tag that isn't found gives npos, the largest size_t, so min picks the tag that is
        // there, or the earlier of the two. The result is npos only when both are missing.
        const size_t code = std::min(html.find("<code"), html.find("<pre"));
        // Needed before the search below: starting at npos it would find nothing and pass.
        ASSERT_NE(code, std::string::npos);
        // No case has a backslash in its own source, so one found from the first code tag onwards
        // was put there by the guards.
        EXPECT_EQ(html.find('\\', code), std::string::npos) << html.substr(code, 200);
    }
}

// Marks start what the input guards bound only in a paragraph with a footnote opener, unless a
// paragraph may hold more image openers than their bound; elsewhere their lines are passed over.
TEST(RenderGuards, MarksCountOnlyWhereTheyMayStartABoundedConstruct) {
    struct Case {
        const char* name;
        std::string md;
        std::vector<bool> marks;  // of each line
    };
    // The empty line after a final newline counts, so the first case has seven entries for six
    // line ends. In it, "[^1]" marks its whole paragraph, including the next line, while "a `b`"
    // and the lone image stay unmarked. In the CRLF case the opener on the second line marks the
    // first line too. In the last case the openers pass their bound in one paragraph, and "`x`" in
    // another is marked as well; blank lines are not.
    const Case cases[] = {
        {"paragraphs with and without a footnote opener",
         "a `b`\n\nc [^1] `d`\nnext `e`\n\n![x]\n",
         {false, false, true, true, false, false, false}},
        {"CRLF lines, a code span before the opener",
         "a `b\r\n[^c`\r\n\r\nd `e`\r\n",
         {true, true, false, false, false}},
        {"image openers past their bound",
         corpus::repeat("![a ", MAX_IMAGES_PER_PARAGRAPH + 1) + "\n\n`x`\n",
         {true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceLines lines = plan_parse(c.md).lines;
        // Has to stop the test on a mismatch, as the loop below indexes the expected marks by line
        // number.
        ASSERT_EQ(lines.count(), c.marks.size());
        for (size_t line = 0; line < lines.count(); ++line)
            EXPECT_EQ(lines.may_hold_marks(line), c.marks[line]) << "line " << line;
    }
}

// The pass before parsing finds the parse limit and the traits of what is parsed at once.
TEST(RenderGuards, ThePlanOfTheParseIsWhatItsPartsFindApart) {
    const std::string past_bound = corpus::link_openers_then_close(200'000);
    // Sources that are cut and sources parsed whole are both needed: where nothing is cut, traits
    // taken from the entire source would look right by accident.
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
        // The traits describe only the part that is parsed. A trait found solely in the text after
        // the cut must not be set, so the reference is computed on that prefix.
        EXPECT_EQ(plan.traits, source_traits(std::string_view(md).substr(0, plan.parsed_size)));
    }
}

// The one pass over the source takes runs of plain bytes at once; what it finds is what
// a look at every byte finds.
TEST(RenderGuards, TheSourceScanMeasuresAsALookAtEveryByte) {
    // The longest word that still isn't long. One more byte, as in the cases that append "b",
    // makes the trait true.
    const std::string bound(MAX_WORD_LENGTH, 'a');
    // Several cases join words that are each at the bound, so a missed separator shows: a tab
    // overlooked between two of them would give a word of 2 * MAX_WORD_LENGTH + 1 bytes. Others
    // put markup inside long words, where the scan has to count a byte without ending the word.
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
        // The slow reference: it asks about each position separately and adds up the answers, with
        // no runs skipped.
        for (size_t at = 0; at < md.size(); ++at) estimate += guards::parse_nodes_at(md, at);
        EXPECT_EQ(plan.parse_estimate, estimate);
        EXPECT_EQ(plan.traits.long_word, guards::longest_word(md) > MAX_WORD_LENGTH);
        const SourceLines& lines = plan.lines;
        // The start of the line after the last one is the end of the text. The lambda below relies
        // on it to find where the last line stops.
        ASSERT_EQ(lines.begin_of(lines.count()), md.size());
        // A line may hold a shortcode where it holds a character reference, or two colons
        // with only name characters and escapes between them.
        const auto may_hold_shortcode = [&](size_t line) {
            const std::string_view text = std::string_view(md).substr(
                lines.begin_of(line), lines.begin_of(line + 1) - lines.begin_of(line));
            // An ampersand is enough, without a look at whether a reference follows, so a line
            // holding just "&" counts too. The answer is "may hold", not "holds".
            if (text.find('&') != std::string_view::npos) return true;
            for (size_t colon = text.find(':'); colon != std::string_view::npos;) {
                const size_t next = text.find(':', colon + 1);
                if (next == std::string_view::npos) break;
                const std::string_view between = text.substr(colon + 1, next - colon - 1);
                // Empty text between colons is refused, so "x::" doesn't count. A backslash is let
                // through because a name may be written with escapes, as in ":a\_b\:".
                if (!between.empty() && std::ranges::all_of(between, [](char c) {
                        return is_shortcode_name_char(c) || c == '\\';
                    })) {
                    return true;
                }
                // Goes on from the closing colon rather than past it, since it may open the next
                // pair. In "12:30 :x-y:" the second colon ends "30 " and also starts "x-y".
                colon = next;
            }
            return false;
        };
        // Line numbers passed to may_hold_shortcode start at 1 and include both ends, unlike those
        // of begin_of and may_hold_marks, which start at 0. Ranges of one to three lines are tried
        // from each of the first 40 lines, which keeps the long cases quick.
        for (size_t first = 1; first <= std::min<size_t>(lines.count(), 40); ++first) {
            bool any = false;
            for (size_t last = first; last <= std::min(lines.count(), first + 2); ++last) {
                // Widening the range by a line can only turn the answer from false to true, so the
                // result for the shorter range is carried over; last - 1 converts to the lambda's
                // count from 0.
                any = any || may_hold_shortcode(last - 1);
                EXPECT_EQ(lines.may_hold_shortcode(static_cast<int>(first), static_cast<int>(last)),
                          any)
                    << "lines " << first << " to " << last;
            }
        }
    }
}

// The scan sorts bytes a block at a time; each byte value, at places all over a block, counts
// and cuts words as a look at that byte alone says.
TEST(RenderGuards, TheSourceScanSortsEveryByteValueAsALookAtItDoes) {
    // Takes in zero, control bytes and bytes above 127 that aren't valid UTF-8 on their own, as a
    // source may hold them.
    for (int value = 0; value < 256; ++value) {
        // The positions include the first and last bytes of 16-byte and 32-byte spans. Each must
        // be no more than MAX_WORD_LENGTH, or the subtraction below wraps round. A byte that
        // doesn't cut leaves a word of MAX_WORD_LENGTH + 1; a space at 15 leaves pieces of 15 and
        // MAX_WORD_LENGTH - 15, both within the bound.
        for (const size_t at :
             {size_t{0}, size_t{15}, size_t{16}, size_t{31}, size_t{32}, size_t{45}}) {
            SCOPED_TRACE(testing::Message() << "byte " << value << " at " << at);
            // A word one byte past the bound unless the byte cuts it.
            const std::string md = std::string(at, 'a') + static_cast<char>(value) +
                                   std::string(MAX_WORD_LENGTH - at, 'a') + " x";
            const ParsePlan plan = plan_parse(md);
            size_t estimate = 0;
            for (size_t i = 0; i < md.size(); ++i) estimate += guards::parse_nodes_at(md, i);
            EXPECT_EQ(plan.parse_estimate, estimate);
            // The expected answer comes from longest_word instead of a list of separators kept
            // here, so the two ways of measuring can't drift apart unnoticed.
            EXPECT_EQ(plan.traits.long_word, guards::longest_word(md) > MAX_WORD_LENGTH);
        }
    }
}

}  // namespace
