#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "page_test_support.h"
#include "raw_html_text.h"

namespace {

using folvane::renderer::escape_stray_angles;
using folvane::test::page_document;

// A "<" that starts no tag reaches Qt as text, so nothing after it is lost; real tags,
// comments and text in code stay as they were.
TEST(RawHtml, AStrayAngleIsTextOnThePage) {
    struct Case {
        const char* name;
        const char* markdown;
        const char* text;  // the page's text as Qt shows it
    };
    const Case cases[] = {
        {"comparisons in a paragraph", "<p>1 < 2 and 3 <= 4</p>\n", "1 < 2 and 3 <= 4"},
        {"at the end of a block", "<div>\nx <\n</div>\n", "x <"},
        {"beside real tags", "<p align=\"center\">a <b>b</b> <3 c</p>\n", "a b <3 c"},
        {"in a table cell", "<table><tr><td>n < 10</td><td>ok</td></tr></table>\n", "n < 10"},
        {"a comment stays a comment", "<p>a <!-- b < c --> d</p>\n", "a d"},
        {"in a code span beside HTML it was already text", "<b>x</b> `a < b`\n", "x a < b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = page_document(c.markdown);
        EXPECT_THAT(document->toPlainText().toStdString(), ::testing::HasSubstr(c.text));
    }
}

TEST(RawHtml, OnlyAnglesThatStartNoTagAreEscaped) {
    EXPECT_EQ(escape_stray_angles("<p>a <b>b</b></p><!-- c --><?x?><br/>"), std::nullopt);
    EXPECT_EQ(escape_stray_angles("<p>1 < 2 <= 3 <</p>"),
              std::optional<std::string>("<p>1 &lt; 2 &lt;= 3 &lt;</p>"));
}

}  // namespace
