/*
 * Renders Markdown holding HTML details blocks and checks what reaches the page, the Contents and
 * the list of closed blocks. One shared document goes through the renderer with different sets of
 * toggled block numbers, and the HTML that comes back is searched for text that must or must not
 * be there. A block's number ties the tests together: it stands in the link of the summary line,
 * it is what a toggle names, and it labels the held content of a closed block. Odd forms of the
 * markup get small documents of their own, and the last test looks at a summary after Qt has
 * imported the page.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTextFragment>
#include <string>
#include <vector>

#include "page_test_support.h"
#include "renderer.h"

namespace {

using folvane::renderer::render_markdown;
using folvane::renderer::render_with_details_toggled;
using folvane::renderer::RenderResult;
using folvane::test::block_containing;
using folvane::test::body_of;
using folvane::test::page_document;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The tests depend on the order here, since blocks are numbered from 0 by their opening tags: 0
// "Click to", 1 "Open one", 2 "Inline", 3 "Separate summary", 4 "Nested" inside 3. Only 1 starts
// open. A block added in the middle shifts the later numbers in each table below.
constexpr const char* DOCUMENT =
    "# Top\n\n"
    "<details>\n<summary>Click to <b>expand</b></summary>\n\n## Hidden heading\n\nHidden "
    "text.\n\n</details>\n\n"
    "Between.\n\n"
    "<details open>\n<summary>Open one</summary>\n\nShown text.\n\n</details>\n\n"
    "<details><summary>Inline</summary>Raw inline content</details>\n\n"
    "<details>\n\n<summary>Separate summary</summary>\n\nOuter text.\n\n"
    "<details>\n<summary>Nested</summary>\n\nInner text.\n\n</details>\n\n"
    "More outer text.\n\n</details>\n\n"
    "After all.\n";

// Builds the exact line expected for a summary, open or closed. The summary goes in as HTML,
// unescaped, so callers pass it as the renderer should write it, with entities and tags in place.
std::string summary_line(int number, bool open, const char* summary) {
    // The parentheses around the choice of triangle are needed because + binds tighter than ?:.
    // For (1, true, "Open one") the link target is folvane-details:1 and the text starts with the
    // downward triangle and a no-break space.
    return "<p class=\"details-summary\"><a href=\"folvane-details:" + std::to_string(number) +
           "\">" + (open ? "\u25be\u00a0" : "\u25b8\u00a0") + summary + "</a></p>";
}

// A toggle flips the state the source gives a block; it doesn't set it to open. So {0, 1} opens
// block 0 and closes block 1, which the source has open.
TEST(Details, ClosedUnlessOpenOrToggled) {
    struct Case {
        const char* name;
        std::vector<int> toggled;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Numbers don't depend on what is shown: with 3 opened, the nested block appears as 4.
    // Toggling 4 alone shows nothing of it, not even its summary, because block 3 around it is
    // still closed.
    const Case cases[] = {
        {"as the document has them",
         {},
         {summary_line(0, false, "Click to <b>expand</b>"), summary_line(1, true, "Open one"),
          "<p>Shown text.</p>", summary_line(2, false, "Inline"),
          summary_line(3, false, "Separate summary"), "<p>Between.</p>", "<p>After all.</p>"},
         {"Hidden", "Raw inline content", "Outer text", "Nested", "<summary", "details>"}},
        {"the first opened, the open one closed",
         {0, 1},
         {summary_line(0, true, "Click to <b>expand</b>"), "Hidden text.", "Hidden heading",
          summary_line(1, false, "Open one")},
         {"Shown text.", "<summary"}},
        {"raw content in the opening block",
         {2},
         {summary_line(2, true, "Inline"), "Raw inline content"},
         {"</details>"}},
        {"an outer block opened, the nested one closed",
         {3},
         {summary_line(3, true, "Separate summary"), "<p>Outer text.</p>",
          summary_line(4, false, "Nested"), "<p>More outer text.</p>"},
         {"Inner text."}},
        {"both opened", {3, 4}, {summary_line(4, true, "Nested"), "<p>Inner text.</p>"}, {}},
        {"a nested block toggled inside a closed one stays out", {4}, {}, {"Nested", "Inner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = body_of(render_with_details_toggled(DOCUMENT, "", c.toggled).html);
        for (const std::string& text : c.present) EXPECT_THAT(body, HasSubstr(text));
        // Tag fragments such as "<summary" and "details>" are searched for too, so raw markup left
        // behind fails the test just as leaked content does.
        for (const std::string& text : c.absent) EXPECT_THAT(body, Not(HasSubstr(text)));
    }
}

// What each closed block on the page holds comes with the page, for find to count and reach.
TEST(Details, ClosedBlocksHandOverWhatTheyHold) {
    // The entries of held run parallel to closed: held[i] lists texts that the block numbered
    // closed[i] must contain.
    struct Case {
        const char* name;
        std::vector<int> toggled;
        std::vector<int> closed;  // numbers, in page order
        std::vector<std::vector<std::string>> held;
    };
    // Only the outermost closed block is listed. While 3 is closed, the text of 4 is part of what
    // 3 holds and 4 has no entry; once 3 is opened, 4 gets an entry of its own. Block 1 is listed
    // only when toggled shut.
    const Case cases[] = {
        {"as the document has them: the nested one is inside its closed block",
         {},
         {0, 2, 3},
         {{"Hidden heading", "<p>Hidden text.</p>"},
          {"Raw inline content"},
          {"<p>Outer text.</p>", "Inner text.", "<p>More outer text.</p>"}}},
        {"the outer block opened, the open one closed",
         {1, 3},
         {0, 1, 2, 4},
         {{"Hidden text."},
          {"<p>Shown text.</p>"},
          {"Raw inline content"},
          {"<p>Inner text.</p>"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderResult result = render_with_details_toggled(DOCUMENT, "", c.toggled);
        std::vector<int> numbers;
        for (const auto& block : result.closed_details) numbers.push_back(block.number);
        // This has to stop the test on a mismatch, because the loop below indexes closed_details
        // by the position in held.
        ASSERT_EQ(numbers, c.closed);
        for (size_t i = 0; i < c.held.size(); ++i) {
            const std::string& body = result.closed_details[i].body_html;
            for (const std::string& text : c.held[i]) EXPECT_THAT(body, HasSubstr(text)) << i;
            // "Between" and "After all" stand outside the blocks, so finding either would mean
            // that a held body ran past its closing tag.
            EXPECT_THAT(body, Not(HasSubstr("Between"))) << i;
            EXPECT_THAT(body, Not(HasSubstr("After all"))) << i;
        }
    }
}

// What a closed block holds is not on the page, so it is not in the Contents either.
TEST(Details, ContentsFollowWhatIsShown) {
    // With nothing toggled, "Top" is the only heading shown. The second-level heading inside block
    // 0 becomes its child once that block is opened.
    const RenderResult closed = render_markdown(DOCUMENT);
    ASSERT_EQ(closed.toc.size(), 1u);
    EXPECT_TRUE(closed.toc[0].children.empty());
    const std::vector<int> first = {0};
    const RenderResult opened = render_with_details_toggled(DOCUMENT, "", first);
    ASSERT_EQ(opened.toc.size(), 1u);
    ASSERT_EQ(opened.toc[0].children.size(), 1u);
    EXPECT_EQ(opened.toc[0].children[0].title, "Hidden heading");
    // The heading must be on the page with its id as well, or its Contents entry would have no
    // place to lead to.
    EXPECT_THAT(opened.html, HasSubstr("id=\"hidden-heading\""));
}

// No toggles are passed here, so blocks show as their source has them, and each sample's single
// block is number 0.
TEST(Details, OddForms) {
    struct Case {
        const char* name;
        const char* markdown;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"no summary",
         "<details>\n\nText.\n\n</details>\n",
         {summary_line(0, false, "Details")},
         {"Text."}},
        {"never closed: to the end of its container",
         "<details>\n<summary>S</summary>\n\nA\n\nB\n",
         {summary_line(0, false, "S")},
         {"<p>A</p>", "<p>B</p>"}},
        {"inside a list item",
         "- <details><summary>S</summary>\n\n  Text.\n\n  </details>\n- after\n",
         {summary_line(0, false, "S"), "after"},
         {"Text."}},
        {"upper case and attributes",
         "<DETAILS class=\"x\" OPEN>\n<SUMMARY>S</SUMMARY>\n\nText.\n\n</DETAILS>\n",
         {summary_line(0, true, "S"), "<p>Text.</p>"},
         {"DETAILS"}},
        {"an attribute that only contains open",
         "<details data-opener>\n\nText.\n\n</details>\n",
         {summary_line(0, false, "Details")},
         {"Text."}},
        {"the summary keeps inline markup, not links or stray angles",
         "<details><summary>a &amp; <I class=\"x\">b</I> <a href=\"u\">c</a> 1 < 2 \"d\"</summary>x"
         "</details>\n",
         {summary_line(0, false, "a &amp; <i>b</i> c 1 &lt; 2 &quot;d&quot;")},
         {"href=\"u\""}},
        {"text after the closing tag stays",
         "<details><summary>S</summary>x</details><p>tail</p>\n",
         {"<p>tail</p>"},
         {">x<"}},
        {"in code it is text", "```\n<details>\n```\n", {"&lt;details&gt;"}, {"details-summary"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = body_of(render_markdown(c.markdown).html);
        for (const std::string& text : c.present) EXPECT_THAT(body, HasSubstr(text));
        for (const std::string& text : c.absent) EXPECT_THAT(body, Not(HasSubstr(text)));
    }
}

// Through Qt's import: the code in a summary is code, and all of the summary is the link.
TEST(Details, SummaryMarkupShowsInsideItsLink) {
    const auto document = page_document(
        "<details>\n<summary>List of <code>RegExp</code> methods</summary>\n\nx\n</details>\n");
    // The block is looked up by its text without tags, as the import turns <code> into a character
    // format.
    const QTextBlock summary = block_containing(*document, "List of RegExp methods");
    ASSERT_TRUE(summary.isValid());
    bool code_seen = false;
    // Qt splits a block into fragments where the character format changes, so "RegExp" in its code
    // format should be a fragment apart from the words around it. Each fragment must carry the
    // link, or part of the line would not react to a click.
    for (auto it = summary.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        EXPECT_THAT(format.anchorHref().toStdString(), StartsWith("folvane-details:"))
            << it.fragment().text().toStdString();
        if (it.fragment().text() == "RegExp") {
            code_seen = true;
            // Either sign of code formatting is enough: the fixed-pitch flag or a font family with
            // "Mono" in its name.
            EXPECT_TRUE(format.fontFixedPitch() ||
                        format.fontFamilies().toStringList().join(',').contains("Mono"));
        }
    }
    // Without this the test would pass even if "RegExp" had been merged into a longer fragment and
    // its format never checked.
    EXPECT_TRUE(code_seen);
}

}  // namespace
