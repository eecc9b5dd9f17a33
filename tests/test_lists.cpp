#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextList>
#include <QTextTableCell>
#include <string>
#include <vector>

#include "page_test_support.h"

namespace {

using folvane::test::block_containing;
using folvane::test::page_document;
using folvane::test::render_body;
using ::testing::HasSubstr;
using ::testing::Not;

// The numbers a reader sees before each item: Qt's own markers, or the first
// column of the table a list became.
std::vector<std::string> shown_numbers(const QTextDocument& document) {
    std::vector<std::string> numbers;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (QTextList* list = block.textList()) {
            if (list->format().style() == QTextListFormat::ListDecimal) {
                numbers.push_back(list->itemText(block).toStdString());
            }
        } else if (QTextTable* table = QTextCursor(block).currentTable()) {
            if (table->cellAt(block.position()).column() == 0 &&
                table->format().width().rawValue() == 100 && block.text().endsWith(u'\u00a0')) {
                numbers.push_back(block.text().chopped(1).toStdString());
            }
        }
    }
    return numbers;
}

TEST(ListNumbering, ListsShowTheirOwnNumbers) {
    struct Case {
        const char* name;
        const char* markdown;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"a list starting at 1 keeps Qt's markers", "1. a\n2. b\n", {"1.", "2."}},
        {"a list continued after unindented code",
         "1. a\n2. b\n\n```\ncode\n```\n\n3. c\n4. d\n",
         {"1.", "2.", "3.", "4."}},
        {"a list starting at 0", "0. zero\n1. one\n", {"0.", "1."}},
        {"a parenthesis delimiter shows as Qt's", "7) seven\n8) eight\n", {"7.", "8."}},
        {"numbers of several widths", "9. nine\n10. ten\n", {"9.", "10."}},
        {"a task list", "5. [x] done\n6. [ ] open\n", {"5.", "6."}},
        {"a loose list", "3. c\n\n4. d\n", {"3.", "4."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_numbers(*page_document(c.markdown)), c.numbers);
    }
}

// Qt ends its marker a space before the item's text, 40 pixels in.
TEST(ListNumbering, NumbersAlignLikeQtsMarkers) {
    const auto document = page_document("1. qt\n\nbreak\n\n9. nine\n10. ten, a longer item\n");
    document->setTextWidth(600);
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const auto text_left = [&](const QString& text) -> qreal {
        const QTextBlock block = block_containing(*document, text);
        if (!block.isValid()) {
            ADD_FAILURE() << "no text " << text.toStdString();
            return 0;
        }
        const QTextLine line = block.layout()->lineAt(0);
        return layout->blockBoundingRect(block).left() +
               line.cursorToX(static_cast<int>(block.text().indexOf(text)));
    };
    const auto text_right = [&](const QString& text) -> qreal {
        const QTextBlock block = block_containing(*document, text);
        if (!block.isValid()) {
            ADD_FAILURE() << "no text " << text.toStdString();
            return 0;
        }
        const QTextLine line = block.layout()->lineAt(0);
        const auto end = static_cast<int>(block.text().indexOf(text) + text.size());
        return layout->blockBoundingRect(block).left() + line.cursorToX(end);
    };
    EXPECT_NEAR(text_left(QStringLiteral("nine")), text_left(QStringLiteral("qt")), 2.0);
    EXPECT_NEAR(text_left(QStringLiteral("ten,")), text_left(QStringLiteral("qt")), 2.0);
    EXPECT_NEAR(text_right(QStringLiteral("9.")), text_right(QStringLiteral("10.")), 1.0);
    EXPECT_LT(text_right(QStringLiteral("9.")), text_left(QStringLiteral("nine")));
    EXPECT_GT(text_right(QStringLiteral("9.")), text_left(QStringLiteral("nine")) - 12.0);
}

TEST(ListNumbering, BoundedLikeOtherBoxes) {
    std::string markdown;
    for (int list = 0; list < 3; ++list) {
        markdown += "2. first\n";
        for (int i = 0; i < 399; ++i) markdown += "3. item\n";
        markdown += "\nA paragraph between the lists.\n\n";
    }
    // Past the bound a list is Qt's again, counting from 1.
    const std::string body = render_body(markdown);
    size_t tables = 0;
    for (size_t at = body.find("<table class=\"numbered\""); at != std::string::npos;
         at = body.find("<table class=\"numbered\"", at + 1)) {
        ++tables;
    }
    EXPECT_EQ(tables, 2u);
    EXPECT_THAT(body, HasSubstr("<ol start=\"2\">"));
    // Tables nest no deeper: a list inside a numbered one stays Qt's.
    EXPECT_THAT(render_body("2. a\n\n   3. nested\n"), HasSubstr("<ol start=\"3\">"));
}

// Text after a box in a tight item stays in the item, and keeps tight spacing.
// GitHub's markers by depth: disc, circle, then square; 1., i., then a.
TEST(ListMarkers, DeeperListsChangeTheirMarkers) {
    const auto document = page_document(
        "- one\n  - two\n    - three\n      - four\n\n"
        "1. first\n   1. second\n      1. third\n         1. fourth\n\n"
        "- bullet\n  1. ordered in a bullet\n     - bullet in both\n");
    const std::pair<const char*, QTextListFormat::Style> expected[] = {
        {"one", QTextListFormat::ListDisc},
        {"two", QTextListFormat::ListCircle},
        {"three", QTextListFormat::ListSquare},
        {"four", QTextListFormat::ListSquare},
        {"first", QTextListFormat::ListDecimal},
        {"second", QTextListFormat::ListLowerRoman},
        {"third", QTextListFormat::ListLowerAlpha},
        {"fourth", QTextListFormat::ListLowerAlpha},
        {"ordered in a bullet", QTextListFormat::ListLowerRoman},
        {"bullet in both", QTextListFormat::ListSquare},
    };
    for (const auto& [text, style] : expected) {
        SCOPED_TRACE(text);
        const QTextBlock block = block_containing(*document, QString::fromUtf8(text));
        ASSERT_NE(block.textList(), nullptr);
        EXPECT_EQ(block.textList()->format().style(), style);
    }
}

TEST(ListItems, TextAfterACodeBlockStaysInTheItem) {
    struct Case {
        const char* name;
        const char* markdown;
    };
    const Case cases[] = {
        {"bullet list", "- Example:\n  ```sh\n  make\n  ```\n  Then run the tests.\n- next\n"},
        {"numbered list", "1. Example:\n   ```sh\n   make\n   ```\n   Then run the tests.\n"},
        {"after a quote", "- Example:\n  > quoted\n\n  Then run the tests.\n"},
        {"a task list", "- [ ] Example:\n  ```sh\n  make\n  ```\n  Then run the tests.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = page_document(c.markdown);
        document->setTextWidth(600);
        QAbstractTextDocumentLayout* layout = document->documentLayout();
        const QTextBlock first = block_containing(*document, QStringLiteral("Example:"));
        const QTextBlock after = block_containing(*document, QStringLiteral("Then run the tests."));
        ASSERT_TRUE(first.isValid() && after.isValid());
        EXPECT_NEAR(layout->blockBoundingRect(after).left(),
                    layout->blockBoundingRect(first).left(), 1.0);
        EXPECT_EQ(after.blockFormat().topMargin(), 0.0);
    }
    EXPECT_THAT(render_body("- a\n  ```\n  x\n  ```\n  b\n"),
                HasSubstr("<p style=\"margin-top:0px; margin-bottom:0px\">\nb\n</p>"));
}

// Where a reader sees the marker of the item whose code box holds `code`: Qt's marker on the
// item's own block, or the number in the first column of a list that became a table.
QTextBlock marker_of_code(const QTextDocument& document, const QString& code) {
    const QTextBlock code_line = block_containing(document, code);
    QTextTable* box = QTextCursor(code_line).currentTable();
    if (box == nullptr) return {};
    const QTextBlock before = document.findBlock(box->firstPosition() - 1);
    if (before.textList() != nullptr) return before;
    QTextTable* numbered = QTextCursor(before).currentTable();
    if (numbered == nullptr) return {};
    const int row = numbered->cellAt(before.position()).row();
    return numbered->cellAt(row, 0).firstCursorPosition().block();
}

qreal first_baseline(const QTextDocument& document, const QTextBlock& block) {
    // Bounding the block lays it out.
    const qreal top = document.documentLayout()->blockBoundingRect(block).top();
    const QTextLine line = block.layout()->lineAt(0);
    return line.isValid() ? top + line.y() + line.ascent() : -1000.0;
}

// GitHub draws the marker of an item that starts with code level with the code's first line.
TEST(ListItems, MarkerSitsOnTheFirstLineOfCodeThatStartsTheItem) {
    struct Case {
        const char* name;
        const char* markdown;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"a bullet item", "- ```sh\n  first_code_line\n  make test\n  ```\n- next\n", {}},
        {"a numbered item", "1. ```\n   first_code_line\n   ```\n2. next\n", {"1.", "2."}},
        {"indented code on the marker's line", "-     first_code_line\n      second\n", {}},
        {"a nested item", "1. outer\n   - ```\n     first_code_line\n     ```\n", {"1."}},
        {"a loose item with text after the code",
         "- ```\n  first_code_line\n  ```\n\n  Then run it.\n\n- next\n",
         {}},
        {"beside a task item", "- [ ] task\n- ```\n  first_code_line\n  ```\n", {}},
        {"a list numbered as a table",
         "3. ```\n   first_code_line\n   ```\n4. next\n",
         {"3.", "4."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = page_document(c.markdown);
        // The page's text size with a 9-point desktop font.
        QFont font = document->defaultFont();
        font.setPointSizeF(12);
        document->setDefaultFont(font);
        document->setTextWidth(600);
        const QTextBlock code = block_containing(*document, QStringLiteral("first_code_line"));
        const QTextBlock marker = marker_of_code(*document, QStringLiteral("first_code_line"));
        ASSERT_TRUE(code.isValid() && marker.isValid());
        EXPECT_NEAR(first_baseline(*document, marker), first_baseline(*document, code), 2.0);
        EXPECT_EQ(shown_numbers(*document), c.numbers);
    }
    // The rest of a list that holds such an item keeps its look.
    const auto mixed = page_document("- [x] done\n- ```\n  code\n  ```\n- plain\n");
    EXPECT_TRUE(block_containing(*mixed, QStringLiteral("\u2611\u00a0done")).isValid());
    EXPECT_EQ(block_containing(*mixed, QStringLiteral("plain")).blockFormat().topMargin(), 0.0);
}

// Below the text of the item holding the nested list `parent_margin`; below the list's last
// text a gap like the one below any list.
void expect_gap_below_list(const std::string& markdown, const char* parent, const char* last,
                           const char* after, qreal parent_margin) {
    const auto document = page_document(markdown);
    document->setTextWidth(600);
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const QTextBlock parent_block = block_containing(*document, QString::fromUtf8(parent));
    const QTextBlock last_block = block_containing(*document, QString::fromUtf8(last));
    const QTextBlock after_block = block_containing(*document, QString::fromUtf8(after));
    ASSERT_TRUE(parent_block.isValid() && last_block.isValid() && after_block.isValid());
    EXPECT_EQ(parent_block.blockFormat().bottomMargin(), parent_margin);
    EXPECT_GE(layout->blockBoundingRect(after_block).top() -
                  layout->blockBoundingRect(last_block).bottom(),
              16.0);
}

// Qt gives a list's bottom margin to the first block of its last item: when that item ends with a
// list of its own, the gap stood between the item's text and its nested list, and the list ended
// without one. GitHub keeps the nested list close and the gap below the whole list.
TEST(ListItems, NestedListThatEndsAListKeepsTheGapBelow) {
    struct Case {
        const char* name;
        const char* markdown;
        const char* parent;   // the text of the item holding the nested list
        const char* last;     // the list's last text
        const char* after;    // the text below the list
        qreal parent_margin;  // below the item's text
    };
    const Case cases[] = {
        {"bullet list", "- First\n- Other\n  - a\n  - b\n\nafter\n", "Other", "b", "after", 3},
        {"ordered list", "1. First\n2. Other\n   1. a\n   2. b\n\nafter\n", "Other", "b", "after",
         3},
        {"task list", "- [ ] First\n- [x] Other\n  - [ ] a\n\nafter\n", "Other", "a", "after", 3},
        {"two levels", "- One\n  - Two\n    - three\n\nafter\n", "One", "three", "after", 3},
        {"two levels, the middle one", "- One\n  - Two\n    - three\n\nafter\n", "Two", "three",
         "after", 3},
        {"ordered in a bullet list", "- Other\n  1. a\n\nafter\n", "Other", "a", "after", 3},
        {"a list in a block quote", "> - Quoted\n>   - a\n>\n> more quote\n", "Quoted", "a",
         "more quote", 3},
        {"a nested list in a middle item", "- Other\n  - a\n- last\n\nafter\n", "Other", "last",
         "after", 3},
        // Its paragraph keeps GitHub's gap above the nested list.
        {"loose last item", "- First\n\n- Other\n\n  - a\n  - b\n\nafter\n", "Other", "b", "after",
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_gap_below_list(c.markdown, c.parent, c.last, c.after, c.parent_margin);
    }
    // Past a length a list continues in further lists, the last one ending with the nested list.
    std::string long_list;
    for (int i = 0; i < 1'200; ++i) long_list += "- item\n";
    long_list += "- Other\n  - a\n\nafter\n";
    {
        SCOPED_TRACE("a list that continues");
        expect_gap_below_list(long_list, "Other", "a", "after", 3);
    }
    // Lists that end otherwise keep cmark-gfm's own markup.
    EXPECT_THAT(render_body("- a\n  - b\n- c\n"), HasSubstr("<ul>\n<li>a\n<ul>\n<li>b</li>"));
}

}  // namespace
