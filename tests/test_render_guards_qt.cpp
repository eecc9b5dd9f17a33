// What the guards leave of raw HTML, as Qt's rich-text engine shows it.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <string>

#include "guard_text.h"
#include "hostile_corpus.h"
#include "render_guards.h"
#include "renderer.h"

namespace {

namespace corpus = folvane::hostile_corpus;

// Replaces the document's content with the rendered page, so the assertions see what Qt makes of
// the HTML and not the HTML string itself.
void load(QTextDocument& document, const std::string& markdown) {
    document.setHtml(QString::fromStdString(folvane::renderer::render_markdown(markdown).html));
}

// Looks at the direct children of the root frame, in document order. A table nested inside another
// frame is not found, and a document without tables gives nullptr, so callers assert before using
// the result.
QTextTable* first_table(QTextDocument& document) {
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) return table;
    }
    return nullptr;
}

TEST(RenderGuardsInQt, AContributorsTableOf250PeopleIsATable) {
    QTextDocument document;
    load(document, corpus::contributors_table(250));
    QTextTable* table = first_table(document);
    ASSERT_NE(table, nullptr);
    // 250 people at 7 to a row fill 35 rows (245 people) and leave 5 for a 36th. The last person
    // therefore sits in zero-based row 35, column 4, and is number 249 because counting starts at
    // 0.
    EXPECT_EQ(table->columns(), 7);
    EXPECT_EQ(table->rows(), 36);
    const QString last = table->cellAt(35, 4).firstCursorPosition().block().text();
    // The remote avatar reads as its alt text, then comes the name.
    EXPECT_EQ(last.count(QStringLiteral("Person 249")), 2);
    // A literal "<td" in the plain text would mean that part of the table had been escaped and
    // shown as source.
    EXPECT_FALSE(document.toPlainText().contains(QStringLiteral("<td")));
}

TEST(RenderGuardsInQt, TagsThatNameNoElementShowAsTextAndElementsStillAct) {
    QTextDocument document;
    load(document, corpus::repeat("Returns Promise<void> now.\n\n", 40) +
                       "This is <b>bold</b> and <i>this</i>.\n");
    const QString text = document.toPlainText();
    EXPECT_EQ(text.count(QStringLiteral("Promise<void>")), 40);
    const QTextCursor bold = document.find(QStringLiteral("bold"));
    ASSERT_FALSE(bold.isNull());
    // The page sets bold in GitHub's semibold.
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::DemiBold);
    const QTextCursor italic = document.find(QStringLiteral("this"), bold);
    ASSERT_FALSE(italic.isNull());
    EXPECT_TRUE(italic.charFormat().fontItalic());
}

TEST(RenderGuardsInQt, SourceTextIsFoundAndCopiedInOrder) {
    // Past the node allowance, line for line.
    QTextDocument page;
    load(page,
         corpus::tiny_paragraphs(folvane::renderer::PAGE_NODES_BASE) + "last & <words>\nend\n");
    const QTextCursor found = page.find(QStringLiteral("last & <words>"));
    ASSERT_FALSE(found.isNull());
    EXPECT_TRUE(page.toPlainText().endsWith(QStringLiteral("a\n\nlast & <words>\nend")));

    // Past the lines the page breaks, the lines run on.
    std::string html = "<p style=\"white-space: pre-wrap\">";
    size_t lines_left = 2;
    folvane::renderer::guards::append_source_lines(
        "one & two\nthree <four>\nfive\nsix seven\n\neight", html, lines_left);
    html += "</p>";
    QTextDocument source;
    source.setHtml(QString::fromStdString(html));
    const QString text =
        QStringLiteral("one & two\nthree <four>\nfive\u00b6six seven\u00b6\u00b6eight");
    EXPECT_EQ(source.toPlainText(), text);
    for (const char* word : {"two", "<four>", "six seven", "eight"}) {
        EXPECT_FALSE(source.find(QString::fromUtf8(word)).isNull()) << word;
    }
    QTextCursor all(&source);
    all.select(QTextCursor::Document);
    EXPECT_EQ(QTextDocumentFragment(all).toPlainText(), text);  // what a copy puts on the clipboard

    // Where the text goes on unwrapped, it goes on in order.
    std::string unwrapped = "<p style=\"white-space: pre-wrap\">";
    folvane::renderer::guards::SourceBudget budget{5, 12};
    folvane::renderer::guards::append_source_lines("one & two\nthree <four>\nfive six", unwrapped,
                                                   budget, "</p>\n<p style=\"white-space: pre\">");
    unwrapped += "</p>";
    QTextDocument split;
    split.setHtml(QString::fromStdString(unwrapped));
    EXPECT_EQ(split.toPlainText(), QStringLiteral("one & two\nthree <four>\nfive six"));
    EXPECT_FALSE(split.find(QStringLiteral("<four>")).isNull());
}

// Qt lays nothing out below 8,388,607 px, and a page taller than that never finishes its
// layout. A narrow window wraps plain text to many lines; past a few megabytes the text is
// shown unwrapped, so the page stays within that whatever the width.
TEST(RenderGuardsInQt, ThePageOfMuchPlainTextStaysWithinQtsHeightInANarrowColumn) {
    constexpr qreal QT_LAYOUT_HEIGHT = 8'388'607;
    const std::string markdown = corpus::unclosed_fence(1'800'000) + "the end";  // 20 MB
    QTextDocument page;
    load(page, markdown);
    page.setTextWidth(300);
    EXPECT_LT(page.documentLayout()->documentSize().height(), QT_LAYOUT_HEIGHT);
    EXPECT_TRUE(page.toPlainText().endsWith(QStringLiteral("let x = 1;\nthe end")));
}

}  // namespace
