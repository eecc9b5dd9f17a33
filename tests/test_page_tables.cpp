#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <string>
#include <utility>
#include <vector>
#include <cmath>
#include <ostream>

#include "font_families.h"
#include "page_look.h"
#include "page_test_support.h"
#include "window_test_support.h"

namespace {

using namespace folvane::page_look;
using namespace window_test;

// --- Tables ------------------------------------------------------------------------------------

// Runs of rows whose pixel at `x` has `colour`, top to bottom: [first row, last row + 1).
std::vector<std::pair<int, int>> colour_runs(const QImage& image, int x, QRgb colour) {
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        const bool inside = (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
        if (inside && (runs.empty() || runs.back().second != y)) runs.emplace_back(y, y + 1);
        else if (inside) runs.back().second = y + 1;
    }
    return runs;
}

// A line of a cell that starts inside a word: Qt cut the word.
int words_cut(const QTextTable& table) {
    int cut = 0;
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            for (QTextBlock block = cell.firstCursorPosition().block();
                 block.isValid() && block.position() < cell.lastPosition(); block = block.next()) {
                const QString text = block.text();
                for (int i = 1; i < block.layout()->lineCount(); ++i) {
                    const int start = block.layout()->lineAt(i).textStart();
                    if (start > 0 && text.at(start - 1) != QChar::Space) ++cut;
                }
            }
        }
    }
    return cut;
}

std::string table_row(int columns, const std::string& cell) {
    std::string row = "|";
    for (int i = 0; i < columns; ++i) row += " " + cell + std::to_string(i) + " |";
    return row + "\n";
}

TEST_F(PageLookTest, TablesKeepWordsWholeAndAreAsWideAsTheirContent) {
    struct Case {
        const char* name;
        std::string markdown;
        bool past_the_column;
    };
    std::string separator = "|";
    for (int i = 0; i < 13; ++i) separator += " --- |";
    std::string few = "|";
    for (int i = 0; i < 5; ++i) few += " --- |";
    const Case cases[] = {
        {"a small table", "| a | b |\n| --- | --- |\n| 1 | 2 |\n", false},
        {"long text in cells wraps between words",
         table_row(5, "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod") +
             few + "\n" + table_row(5, "x") + "\n",
         false},
        {"thirteen columns of long words",
         table_row(13, "generateKeyAlgorithm") + separator + "\n" +
             table_row(13, "RSASSA-PKCS1-v1_5") + "\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = make_active_window();
        window->resize(1400, 700);
        window->load_file(
            write("table.md", QByteArray::fromStdString("Before.\n\n" + c.markdown + "\nAfter.\n")));
        QTest::qWait(20);
        QTextDocument* page = window->viewer->document();
        const std::vector<QTextTable*> tables = folvane::test::top_level_tables(*page);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(words_cut(*tables[0]), 0);
        const QRectF table = page->documentLayout()->frameBoundingRect(tables[0]);
        const int column = column_width(*window);
        if (c.past_the_column) {
            EXPECT_GT(table.width(), column);
            EXPECT_GT(window->viewer->horizontalScrollBar()->maximum(), 0);
        } else {
            EXPECT_LE(table.width(), column + 1);
            EXPECT_EQ(window->viewer->horizontalScrollBar()->maximum(), 0);
        }
        // The text around the table keeps its column.
        EXPECT_NEAR(block_rect(*window, "After.").left(), block_rect(*window, "Before.").left(),
                    0.5);
        EXPECT_LE(block_rect(*window, "After.").width(), column + 1);
    }
    // A narrow window keeps its margins and narrows the column: a wide table follows it, its
    // words whole.
    {
        auto narrow = make_active_window();
        narrow->resize(900, 700);
        narrow->load_file(write("narrowing.md", QByteArray::fromStdString(
                                                    table_row(5, "Lorem ipsum dolor sit amet") +
                                                    few + "\n" + table_row(5, "x") + "\n")));
        QTest::qWait(20);
        narrow->resize(700, 700);
        QTest::qWait(20);
        const auto tables = folvane::test::top_level_tables(*narrow->viewer->document());
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(words_cut(*tables[0]), 0);
    }
    // As wide as its content: a two-cell table is far narrower than the column.
    auto window = make_active_window();
    window->resize(1400, 700);
    window->load_file(write("small.md", "| a | b |\n| --- | --- |\n| 1 | 2 |\n"));
    const auto tables = folvane::test::top_level_tables(*window->viewer->document());
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_LT(window->viewer->document()->documentLayout()->frameBoundingRect(tables[0]).width(),
              column_width(*window) / 4);
}

// GitHub's table: a white header row in bold, every other body row shaded, cells padded
// 6 x 13 px around lines 24 px apart, the text's own line height.
TEST_F(PageLookTest, TableRowsLookLikeGitHubs) {
    auto window = make_active_window();
    window->resize(1400, 700);
    window->load_file(write("rows.md",
                            "| Name | Value |\n| --- | --- |\n| a | 1 |\n| b | 2 |\n| c | 3 |\n"
                            "| d | two<br>lines |\n"));
    QTextDocument* page = window->viewer->document();
    const auto tables = folvane::test::top_level_tables(*page);
    ASSERT_EQ(tables.size(), 1u);
    QTextTable& table = *tables[0];
    ASSERT_EQ(table.rows(), 5);
    const QColor white(Qt::white);
    const QColor shaded(0xf6, 0xf8, 0xfa);
    const auto background = [&](int row) {
        const QBrush brush = table.cellAt(row, 1).format().background();
        return brush.style() == Qt::NoBrush ? white : brush.color();
    };
    const QColor expected[] = {white, white, shaded, white, shaded};
    for (int row = 0; row < table.rows(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(background(row).name().toStdString(), expected[row].name().toStdString());
    }
    const QTextBlock header = table.cellAt(0, 0).firstCursorPosition().block();
    EXPECT_GE(header.begin().fragment().charFormat().fontWeight(), QFont::DemiBold);

    const QTextTableCellFormat cell = table.cellAt(1, 0).format().toTableCellFormat();
    EXPECT_EQ(cell.leftPadding(), 13);
    EXPECT_EQ(cell.rightPadding(), 13);
    // A shaded row as painted: 6 px, a 24 px line, 6 px.
    QTest::qWait(20);
    const QImage shot = window->viewer->viewport()->grab().toImage();
    // Rows of the picture where the shading shows at all, wherever the text stands.
    QImage rows_shaded(1, shot.height(), QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y) {
        int shaded_pixels = 0;
        for (int x = 0; x < shot.width(); ++x)
            shaded_pixels += (shot.pixel(x, y) & 0xffffff) == (shaded.rgb() & 0xffffff);
        rows_shaded.setPixel(0, y, shaded_pixels > 20 ? shaded.rgb() : white.rgb());
    }
    const auto rows = colour_runs(rows_shaded, 0, shaded.rgb());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].second - rows[0].first, 6 + 24 + 6, 2);
    const QTextBlock two_lines = table.cellAt(4, 1).firstCursorPosition().block();
    ASSERT_EQ(two_lines.layout()->lineCount(), 2);
    EXPECT_NEAR(two_lines.layout()->lineAt(1).y() - two_lines.layout()->lineAt(0).y(), 24, 1.5);
}

// The gaps between blocks are GitHub's, where CSS margins collapse: 16 px between a paragraph,
// code box or quote and the code box after it, and a second-level heading's rule 16 px above
// the text under it. Measured on the pixels the viewer paints.
TEST_F(PageLookTest, GapsBetweenBlocksAreGitHubs) {
    auto window = make_active_window();
    window->resize(1200, 1100);
    window->load_file(write("gaps.md", "Before code.\n\n```\none\n```\n\n```\ntwo\n```\n\n"
                                       "> Quoted.\n\n```\nthree\n```\n\n## Heading\n\nUnder it.\n\n"
                                       "- Tight item\n  ```\n  four\n  ```\n- next\n\n"
                                       "Apart.\n\n- Outer\n  - Inner\n  ```\n  five\n  ```\n"));
    QTest::qWait(20);
    const QImage shot = window->viewer->viewport()->grab().toImage();
    const int left = static_cast<int>(block_rect(*window, "Before code.").left());
    // The code boxes' ground, far right of their text and the quote's bar.
    const auto boxes = colour_runs(shot, left + 800, qRgb(0xf6, 0xf8, 0xfa));
    ASSERT_EQ(boxes.size(), 5u);
    const auto bar = colour_runs(shot, left + 1, qRgb(0xd1, 0xd9, 0xe0));
    ASSERT_FALSE(bar.empty());
    // GitHub's line is 24 px and Qt's first line less: up to 5 px more below a paragraph.
    const double after_paragraph = boxes[0].first - block_rect(*window, "Before code.").bottom();
    EXPECT_GE(after_paragraph, 15);
    EXPECT_LE(after_paragraph, 22);
    EXPECT_NEAR(boxes[1].first - boxes[0].second, 16, 2) << "code, then code";
    EXPECT_NEAR(boxes[2].first - bar.front().second, 16, 2) << "quote, then code";
    // A tight item's text has no paragraph margin below it on GitHub.
    EXPECT_LE(boxes[3].first - block_rect(*window, "Tight item").bottom(), 8);
    // Nor a tight list inside an item, before the item's code.
    EXPECT_LE(boxes[4].first - block_rect(*window, "Inner").bottom(), 8) << "nested list, code";

    const QRectF heading = block_rect(*window, "Heading");
    const QRectF under = block_rect(*window, "Under it.");
    // GitHub: a 30 px line, 7 px below it, the 1 px rule, 16 px to the text.
    EXPECT_NEAR(under.top() - heading.top(), 30 + 7 + 1 + 16, 4);
}

// A rule is GitHub's: 24 px above and below a 4 px band, and after a box (a table, a code box)
// the box's 16 px margin and the rule's collapse to 24, as they do before a heading.
TEST_F(PageLookTest, RulesAndHeadingsAfterBoxesHaveGitHubsGaps) {
    auto window = make_active_window();
    window->resize(1200, 900);
    window->load_file(write("rules.md", "Before.\n\n---\n\nAfter.\n\n| a |\n|---|\n| 1 |\n\n---\n\n"
                                        "Text.\n\n```\ncode\n```\n\n### Heading\n"));
    QTest::qWait(20);
    const QImage shot = window->viewer->viewport()->grab().toImage();
    const int left = static_cast<int>(block_rect(*window, "Before.").left());
    const QRgb line = qRgb(0xd1, 0xd9, 0xe0);
    // Right of the narrow table only the rules cross; inside it its borders as well.
    const auto rules = colour_runs(shot, left + 600, line);
    ASSERT_EQ(rules.size(), 2u);
    const auto table_lines = colour_runs(shot, left + 3, line);
    ASSERT_EQ(table_lines.size(), 5u) << "rule, three borders of the table, rule";

    // Top to top, as Qt's first line of a paragraph is shorter than GitHub's 24 px.
    EXPECT_NEAR(block_rect(*window, "After.").top() - block_rect(*window, "Before.").top(),
                24 + 24 + 4 + 24, 3)
        << "text, rule, text";
    // Qt draws the rule as a line across the middle of GitHub's band.
    EXPECT_NEAR(rules[1].first - table_lines[3].second, 24 + 2, 3) << "table, then rule";
    const auto boxes = colour_runs(shot, left + 800, qRgb(0xf6, 0xf8, 0xfa));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(block_rect(*window, "Heading").top() - boxes[0].second, 24, 3)
        << "code, then heading";
}

}  // namespace
