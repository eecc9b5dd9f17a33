/*
 * Checks what Markdown block quotes and alerts turn into, both as HTML text and as the document Qt
 * imports from it. Some tests search the string from render_body() for class names and text;
 * others load the page through page_document() and read borders, colours and weights off its
 * tables and blocks. Each test renders its own input, so none depends on another having run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QTextTableCell>
#include <string>
#include <vector>

#include "page_test_support.h"

namespace {

using folvane::test::block_containing;
using folvane::test::page_document;
using folvane::test::render_body;
using folvane::test::top_level_tables;
using ::testing::HasSubstr;
using ::testing::Not;

// An alert needs a known kind, in any letter case, alone on the quote's first line. The rows below
// the accepted forms each break one condition and must stay ordinary quotes.
TEST(Alerts, WhichQuotesAreAlerts) {
    struct Case {
        const char* name;
        const char* markdown;
        const char* title;  // nullptr: an ordinary quote
        // Fragments the body must contain besides the title checks; an empty list adds no check.
        std::vector<std::string> present;
    };
    const Case cases[] = {
        {"note", "> [!NOTE]\n> Read this.\n", "Note", {"<p>Read this.</p>"}},
        {"any letter case", "> [!Important]\n> Read this.\n", "Important", {}},
        {"trailing spaces on the marker line", "> [!tip]   \n> Read this.\n", "Tip", {}},
        {"marker in a paragraph of its own",
         "> [!WARNING]\n>\n> Read this.\n",
         "Warning",
         {"<p>Read this.</p>"}},
        {"inline markup after the marker line",
         "> [!CAUTION]\n> *Read* this.\n",
         "Caution",
         {"<p><em>Read</em> this.</p>"}},
        {"text after the marker on its line",
         "> [!NOTE] Read this.\n",
         nullptr,
         {"[!NOTE] Read this."}},
        {"unknown kind", "> [!DANGER]\n> Read this.\n", nullptr, {"[!DANGER]"}},
        {"marker not on the first line", "> Read this.\n> [!NOTE]\n", nullptr, {"[!NOTE]"}},
        {"marker as a link text", "> [[!NOTE]](x)\n", nullptr, {}},
        {"alert inside a list stays a quote",
         "- > [!NOTE]\n  > Read this.\n",
         nullptr,
         {"[!NOTE]"}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message. The checks below are EXPECTs, so one failing row
        // does not hide the rest.
        SCOPED_TRACE(c.name);
        const std::string body = render_body(c.markdown);
        for (const std::string& text : c.present) EXPECT_THAT(body, HasSubstr(text));
        if (c.title != nullptr) {
            // The no-break space before the name and the closing tag after it pin the title down:
            // the bare word elsewhere in the text would not match.
            EXPECT_THAT(body, HasSubstr(std::string("\u00a0") + c.title + "</p>"));
            // The marker must be consumed, not shown beside the title.
            EXPECT_THAT(body, Not(HasSubstr("[!")));
            EXPECT_THAT(body, Not(HasSubstr("class=\"quote\"")));
        } else {
            EXPECT_THAT(body, Not(HasSubstr("alert-")));
        }
    }
}

// The kind's colour on the bar and the title, content in the page's text colour.
TEST(Alerts, LookOfEachKind) {
    struct Case {
        const char* kind;
        const char* title;
        QColor colour;
    };
    const Case cases[] = {
        {"NOTE", "Note", QColor("#0969da")},           {"TIP", "Tip", QColor("#1a7f37")},
        {"IMPORTANT", "Important", QColor("#8250df")}, {"WARNING", "Warning", QColor("#9a6700")},
        {"CAUTION", "Caution", QColor("#d1242f")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto document = page_document(std::string("> [!") + c.kind + "]\n> The content.\n");
        const std::vector<QTextTable*> tables = top_level_tables(*document);
        // Stops before tables[0] is read if there is no table, and shows that an alert makes
        // exactly one. The table pointers belong to the document, which has to stay alive while
        // they are used.
        ASSERT_EQ(tables.size(), 1u);
        const QTextTableCellFormat cell = tables[0]->cellAt(0, 0).format().toTableCellFormat();
        EXPECT_EQ(cell.leftBorderBrush().color(), c.colour);
        // The bar is the cell's left border alone; a right border would turn it into a frame.
        EXPECT_GE(cell.leftBorder(), 3.0);
        EXPECT_EQ(cell.rightBorder(), 0.0);

        // Finds the title line, since the content sentence contains none of the kind names.
        const QTextBlock title = block_containing(*document, QString::fromUtf8(c.title));
        ASSERT_TRUE(title.isValid());
        // A symbol, a no-break space, the name: nothing else on the line.
        EXPECT_EQ(title.text().size(), QString::fromUtf8(c.title).size() + 2)
            << title.text().toStdString();
        EXPECT_EQ(title.charFormat().foreground().color(), c.colour);
        EXPECT_EQ(title.charFormat().fontWeight(), QFont::DemiBold);

        const QTextBlock content = block_containing(*document, QStringLiteral("The content."));
        // The kind's colour must end with the title and not run into the content.
        EXPECT_NE(content.charFormat().foreground().color(), c.colour);
    }
}

// An ordinary quote gets the same kind of one-cell table as an alert, but its text turns grey as
// well. The paragraph after it shows that the grey stops at the quote's end.
TEST(BlockQuotes, GreyBarAndGreyText) {
    const auto document = page_document("> Quoted *text*.\n\nAfter.\n");
    const std::vector<QTextTable*> tables = top_level_tables(*document);
    ASSERT_EQ(tables.size(), 1u);
    const QTextTableCellFormat cell = tables[0]->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_EQ(cell.leftBorderBrush().color(), QColor("#d1d9e0"));
    EXPECT_GE(cell.leftBorder(), 3.0);
    EXPECT_EQ(cell.topBorder(), 0.0);
    const QTextBlock quoted = block_containing(*document, QStringLiteral("Quoted"));
    EXPECT_EQ(quoted.charFormat().foreground().color(), QColor("#59636e"));
    const QTextBlock after = block_containing(*document, QStringLiteral("After."));
    EXPECT_NE(after.charFormat().foreground().color(), QColor("#59636e"));
}

// Nested tables double the work of Qt's layout with every level.
TEST(BlockQuotes, OnlyTwoLevelsAreBoxed) {
    // Four levels, one letter each: a and b get boxes, while c and d fall back to plain blockquote
    // elements.
    const std::string body = render_body("> a\n> > b\n> > > c\n> > > > d\n");
    size_t boxes = 0;
    // Moving on by one character from each hit finds the next occurrence and lets the loop end.
    for (size_t at = body.find("class=\"quote\""); at != std::string::npos;
         at = body.find("class=\"quote\"", at + 1)) {
        ++boxes;
    }
    EXPECT_EQ(boxes, 4u);  // table and cell, twice
    EXPECT_THAT(body, HasSubstr("<blockquote>\n<p>c</p>\n<blockquote>\n<p>d</p>"));
}

// Qt lays a table cell out several times over: a box around much text is slow.
TEST(BlockQuotes, BoxesAreBoundedByTheTextTheyHold) {
    std::string words;
    // Five characters a word, so 150,000 characters in a single quote.
    for (int i = 0; i < 30'000; ++i) words += "word ";
    const std::string big_quote = "> " + words + "\n";
    // Plain comparisons: a failure would print the whole page.
    EXPECT_EQ(render_body(big_quote).find("class=\"quote\""), std::string::npos);
    // The same text inside an alert must lose its box too, so the limit is not tied to ordinary
    // quotes.
    EXPECT_EQ(render_body("> [!NOTE]\n" + big_quote).find("alert-"), std::string::npos);
    // The budget is the page's: small quotes before it are boxed, and it runs out.
    std::string many;
    // Forty quotes of 5,000 characters make 200,000 in all. The paragraph between them keeps
    // neighbouring quotes from merging into one.
    for (int i = 0; i < 40; ++i) many += "> " + words.substr(0, 5'000) + "\n\nText.\n\n";
    const std::string body = render_body(many);
    size_t boxes = 0;
    // Matches the table tag only, so each box counts once, unlike the count of table and cell in
    // the nesting test.
    for (size_t at = body.find("<table class=\"quote\""); at != std::string::npos;
         at = body.find("<table class=\"quote\"", at + 1)) {
        ++boxes;
    }
    // The bounds leave the exact budget open: more than ten boxes means at least 55,000 characters
    // were boxed, and fewer than forty means the budget ran out before the end.
    EXPECT_GT(boxes, 10u);
    EXPECT_LT(boxes, 40u);
}

}  // namespace
