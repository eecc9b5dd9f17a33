#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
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

using folvane::MainWindow;
using namespace folvane::page_look;
using namespace window_test;

class PageLookTest : public WindowTest {
protected:
    // The paragraph's text rectangle in viewport coordinates: where the column is.
    static QRectF block_rect(const MainWindow& window, const QString& text) {
        QTextDocument* document = window.viewer->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text().trimmed() == text)
                return document->documentLayout()->blockBoundingRect(block);
        }
        ADD_FAILURE() << "no block " << text.toStdString();
        return {};
    }

    static int column_width(const MainWindow& window) {
        return static_cast<int>(
            std::lround(COLUMN_EMS * QFontInfo(window.viewer->font()).pixelSize()));
    }

    static QByteArray wide_paragraph() {
        QByteArray text = "Words";
        for (int i = 0; i < 300; ++i) text += " word";
        return text;
    }
};

TEST_F(PageLookTest, PageTextIsAThirdLargerThanTheDesktopsAndZoomStartsFromThere) {
    auto window = make_active_window();
    const QFont desktop_font = QApplication::font();
    const double desktop_points = desktop_font.pointSizeF() > 0
                                      ? desktop_font.pointSizeF()
                                      : QFontInfo(desktop_font).pointSizeF();
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), desktop_points * PAGE_TEXT_SCALE);
    // At 96 dpi Qt's 9 pt default is 12 px; GitHub's page text is 16 px.
    if (QFontInfo(desktop_font).pixelSize() == 12) {
        EXPECT_EQ(QFontInfo(window->viewer->font()).pixelSize(), 16);
    }

    window->load_file(write("text.md", wide_paragraph()));
    const QTextBlock body = window->viewer->document()->firstBlock();
    const int lines = body.layout()->lineCount();
    ASSERT_GT(lines, 2);
    const double pitch = block_rect(*window, body.text()).height() / lines;
    const double text_px = QFontInfo(window->viewer->font()).pixelSize();
    EXPECT_GT(pitch, text_px * 1.4) << "GitHub's line height of 1.5";
    EXPECT_LT(pitch, text_px * 1.6);

    QTest::keyClick(window->viewer, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), desktop_points * PAGE_TEXT_SCALE)
        << "reset zoom is GitHub's size, not the desktop's";
}

// The page names its faces itself: a desktop set in a serif face keeps GitHub's sans serif.
TEST_F(PageLookTest, PageTextIsInThePagesFacesWhateverTheDesktopsFont) {
    const QFont desktop_font = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif")));
    auto window = make_active_window();
    QApplication::setFont(desktop_font);
    window->load_file(write("text.md", "Plain words and a [link](https://example.org).\n"));

    QFont sans_serif(QStringLiteral("sans-serif"));
    sans_serif.setStyleHint(QFont::SansSerif);
    const QString page_face = QFontInfo(sans_serif).family();
    const QString serif_face = QFontInfo(QFont(QStringLiteral("DejaVu Serif"))).family();
    if (page_face == serif_face) GTEST_SKIP() << "this machine has one face for both";
    const QTextDocument* page = window->viewer->document();
    for (auto it = page->firstBlock().begin(); !it.atEnd(); ++it) {
        const QFont shown = it.fragment().charFormat().font().resolve(page->defaultFont());
        SCOPED_TRACE(it.fragment().text().toStdString());
        EXPECT_NE(QFontInfo(shown).family().toStdString(), serif_face.toStdString());
    }
}

// The page takes the face a browser takes for GitHub's list: the first installed, else a name
// the system maps to a face of its own, else the system's sans serif.
TEST(PageFacesTest, TakeTheFaceABrowserTakes) {
    const QStringList faces = {"Segoe UI", "Noto Sans", "Helvetica", "Arial"};
    struct Case {
        const char* name;
        QStringList installed;
        QString expected;
    };
    const Case cases[] = {
        {"the first installed face in the list's order", {"DejaVu Sans", "Arial", "Noto Sans"},
         "Noto Sans"},
        {"a face the system puts in for a name", {"DejaVu Sans", "Liberation Sans"},
         "Liberation Sans"},
        {"none: the system's sans serif", {"DejaVu Sans", "DejaVu Serif"}, "DejaVu Sans"},
    };
    // As fontconfig: Arial and Helvetica to Liberation Sans where it is there, else the default.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolve = [&](const QString& face) {
            if ((face == "Arial" || face == "Helvetica") && c.installed.contains("Liberation Sans"))
                return QStringLiteral("Liberation Sans");
            return c.installed.contains(face) ? face : QStringLiteral("DejaVu Sans");
        };
        EXPECT_EQ(folvane::font_families::browser_face(faces, c.installed, "DejaVu Sans", resolve)
                      .toStdString(),
                  c.expected.toStdString());
    }
}

struct ColumnCase {
    const char* name;
    int window_width;
    int zoom_steps;
    bool centred;  // false: the text takes the width, within the page margins
};

void PrintTo(const ColumnCase& row, std::ostream* out) {
    *out << row.name;
}

class PageColumnTest : public PageLookTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(PageColumnTest, TextColumnStopsAtReadableWidthAndIsCentred) {
    const ColumnCase& row = GetParam();
    auto window = make_active_window();
    window->resize(row.window_width, 700);
    window->load_file(write("wide.md", wide_paragraph()));
    for (int i = 0; i < row.zoom_steps; ++i)
        QTest::keyClick(window->viewer, Qt::Key_Equal, Qt::ControlModifier);
    QTest::qWait(20);

    const QRectF text = block_rect(*window, QString::fromUtf8(wide_paragraph()));
    const int viewport = window->viewer->viewport()->width();
    const double left = text.left();
    const double right = viewport - text.right();
    if (row.centred) {
        EXPECT_NEAR(text.width(), column_width(*window), 2.0);
        EXPECT_NEAR(left, right, 2.0) << "centred";
        EXPECT_GT(left, PAGE_MARGIN);
    } else {
        EXPECT_NEAR(left, PAGE_MARGIN, 1.0);
        EXPECT_NEAR(right, PAGE_MARGIN, 1.0);
        EXPECT_LT(text.width(), column_width(*window));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, PageColumnTest,
    ::testing::Values(ColumnCase{"maximised window, column centred", 2200, 0, true},
                      ColumnCase{"narrow window, text takes the width", 900, 0, false},
                      ColumnCase{"zoomed in, column widens with the text", 2400, 4, true},
                      ColumnCase{"zoomed in on a mid-size window, takes the width", 1300, 6,
                                 false}),
    case_name<ColumnCase>);

TEST_F(PageLookTest, ColumnFollowsResizingAndHoldsForEveryNewDocument) {
    auto window = make_active_window();
    window->resize(2200, 700);
    const QString big = write("big.md", wide_paragraph() + "\n\n" + long_document(1, 200));
    const QString small = write("small.md", wide_paragraph());
    const QString paragraph = QString::fromUtf8(wide_paragraph());
    window->load_file(big);
    EXPECT_NEAR(block_rect(*window, paragraph).width(), column_width(*window), 2.0);

    window->resize(800, 700);
    QTest::qWait(20);
    EXPECT_NEAR(block_rect(*window, paragraph).left(), PAGE_MARGIN, 1.0);

    window->resize(2200, 700);
    QTest::qWait(20);
    // A smaller page is built in a document of its own and swapped in.
    window->load_file(small);
    EXPECT_NEAR(block_rect(*window, paragraph).width(), column_width(*window), 2.0);
    window->load_file(big);
    EXPECT_NEAR(block_rect(*window, paragraph).width(), column_width(*window), 2.0);
}

// --- Blocks ----------------------------------------------------------------------------------

TEST_F(PageLookTest, NestedListEndsWithoutAnExtraGap) {
    auto window = make_active_window();
    window->load_file(
        write("nested.md", "- Apples\n- Oranges\n  - Blood oranges\n  - Navel oranges\n- Pears\n"));
    const auto top = [&](const char* text) { return block_rect(*window, text).top(); };
    const double pitch = top("Oranges") - top("Apples");
    ASSERT_GT(pitch, 0);
    EXPECT_NEAR(top("Pears") - top("Navel oranges"), pitch, 1.0);
    EXPECT_NEAR(top("Navel oranges") - top("Blood oranges"), pitch, 1.0);
}

// Each list level indents its text 2 em (32 px at the page's 16 px), as GitHub's lists do.
TEST_F(PageLookTest, ListLevelsIndentTwoEms) {
    auto window = make_active_window();
    window->resize(1400, 700);
    window->load_file(write("levels.md", "Text.\n\n- One\n  - Two\n    - Three\n\n1. Four\n"));
    // Where the block's first line of text starts.
    const auto text_left = [&](const QString& text) {
        const QTextBlock block = folvane::test::block_containing(*window->viewer->document(), text);
        return block_rect(*window, text).left() + block.layout()->lineAt(0).x();
    };
    const double text = text_left("Text.");
    const double em = QFontInfo(window->viewer->font()).pixelSize();
    EXPECT_NEAR(text_left("One") - text, 2 * em, 1.0);
    EXPECT_NEAR(text_left("Two") - text, 4 * em, 1.0);
    EXPECT_NEAR(text_left("Three") - text, 6 * em, 1.0);
    EXPECT_NEAR(text_left("Four") - text, 2 * em, 1.0);
}

TEST_F(PageLookTest, BulletAndNumberedTaskListsShowTheSameBoxes) {
    auto window = make_active_window();
    window->load_file(
        write("tasks.md", "- [x] done\n- [ ] open\n\n1. [x] done too\n2. [ ] open too\n"));
    QTextDocument* page = window->viewer->document();
    QList<QString> boxes;
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
        ASSERT_NE(block.textList(), nullptr) << block.text().toStdString();
        EXPECT_EQ(block.blockFormat().marker(), QTextBlockFormat::MarkerType::NoMarker);
        boxes << block.text().left(1);
    }
    EXPECT_EQ(boxes, (QList<QString>{u"\u2611"_qs, u"\u2610"_qs, u"\u2611"_qs, u"\u2610"_qs}));
    const QTextList* bullets = page->begin().textList();
    EXPECT_EQ(bullets->format().style(), QTextListFormat::ListStyleUndefined)
        << "no bullet beside the box";
    EXPECT_EQ(page->lastBlock().textList()->format().style(), QTextListFormat::ListDecimal);
}

TEST_F(PageLookTest, LongCodeLinesWrapInsideTheirBoxInsteadOfWideningThePage) {
    auto window = make_active_window();
    window->resize(900, 600);
    QByteArray line = "run";
    for (int i = 0; i < 60; ++i) line += " --option-" + QByteArray::number(i);
    window->load_file(write("code.md", "Text.\n\n```sh\n" + line + "\nshort\n```\n"));
    QTest::qWait(20);
    const QSizeF page = window->viewer->document()->documentLayout()->documentSize();
    EXPECT_LE(page.width(), window->viewer->viewport()->width());
    EXPECT_EQ(window->viewer->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(window->viewer->document()->toPlainText().count(QStringLiteral("--option-")), 60)
        << "wrapped, nothing cut";
}

TEST_F(PageLookTest, ThePageScrollsSidewaysOnlyWhenSomethingReachesPastTheView) {
    // A table that fits the column but whose collapsed borders Qt rounds a pixel over it.
    const QString fitting = QStringLiteral(FOLVANE_TEST_FIXTURES "/window/platform_table.md");
    // A table that can't fit: its own HTML asks for a width no window here has.
    const QString wide =
        write("wide.md", "Text.\n\n<table width=\"3000\"><tr><td>cell</td></tr></table>\n");
    auto window = make_window(true);
    for (const int width : {700, 900, 1200, 1500, 2200}) {
        window->resize(width, 700);
        window->load_file(fitting);
        QTest::qWait(20);
        // In a narrow window the table's words, kept whole, really do run past the view.
        const int range = window->viewer->horizontalScrollBar()->maximum();
        if (width >= 1200) {
            EXPECT_EQ(range, 0) << "fitting, " << width;
        }
        EXPECT_FALSE(range > 0 && range <= 2) << "a rounding's range, " << width;

        window->load_file(wide);
        QTest::qWait(20);
        EXPECT_GT(window->viewer->horizontalScrollBar()->maximum(), 0) << "wide, " << width;
    }
    EXPECT_TRUE(desktop.critical.isEmpty());
}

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

// --- Tables ------------------------------------------------------------------------------------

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

// --- Code --------------------------------------------------------------------------------------

// The pixel size Qt lays out the first occurrence of `text` in.
double laid_out_size(const QTextDocument& page, const QString& text) {
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(text);
        if (at < 0) continue;
        const QList<QGlyphRun> runs = block.layout()->glyphRuns(static_cast<int>(at), 1);
        if (!runs.isEmpty()) return runs.front().rawFont().pixelSize();
    }
    ADD_FAILURE() << "no text " << text.toStdString();
    return 0;
}

// The face Qt lays the first occurrence of `text` out in.
QRawFont laid_out_font(const QTextDocument& page, const QString& text) {
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(text);
        if (at < 0) continue;
        const QList<QGlyphRun> runs = block.layout()->glyphRuns(static_cast<int>(at), 1);
        if (!runs.isEmpty()) return runs.front().rawFont();
    }
    ADD_FAILURE() << "no text " << text.toStdString();
    return {};
}

// GitHub's inline code is 85 % of the text around it, in a paragraph as in a heading; code
// shows in a monospaced face whatever faces of the list are missing.
TEST_F(PageLookTest, InlineCodeIsSmallerThanTheTextAroundIt) {
    auto window = make_active_window();
    window->load_file(write("code.md", "## Heading `hcode`\n\n### Third `tcode`\n\n"
                                       "Text `pcode` and a [link `lcode`](x).\n\n"
                                       "```\nblockcode\n```\n\n<kbd>kbdcode</kbd>\n"));
    const QTextDocument& page = *window->viewer->document();
    for (const char* code : {"pcode", "hcode", "blockcode", "kbdcode"}) {
        SCOPED_TRACE(code);
        const QRawFont font = laid_out_font(page, code);
        const QFontInfo face(QFont(font.familyName()));
        EXPECT_TRUE(face.fixedPitch()) << font.familyName().toStdString();
    }
    struct Case {
        const char* name;
        QString text;
        QString code;
    };
    const Case cases[] = {
        {"a paragraph", "Text", "pcode"},
        {"a link", "link", "lcode"},
        {"a second-level heading", "Heading", "hcode"},
        {"a third-level heading", "Third", "tcode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double ratio = laid_out_size(page, c.code) / laid_out_size(page, c.text);
        EXPECT_GT(ratio, 0.75);
        EXPECT_LT(ratio, 0.9);
    }
    const QTextBlock paragraph = folvane::test::block_containing(page, "pcode");
    bool pale = false;
    for (auto it = paragraph.begin(); !it.atEnd(); ++it) {
        if (it.fragment().text() == "pcode")
            pale = it.fragment().charFormat().background().color() == QColor(0xef, 0xf1, 0xf3);
    }
    EXPECT_TRUE(pale);
}

// --- Images ------------------------------------------------------------------------------------

int image_objects(const QTextDocument& document) {
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) ++count;
    return count;
}

TEST_F(PageLookTest, WideImageIsScaledDownToTheColumnKeepingItsShape) {
    auto window = make_active_window();
    window->resize(1000, 700);
    QImage wide(3000, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    ASSERT_TRUE(wide.save(documents.filePath(QStringLiteral("wide.png"))));
    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(Qt::darkBlue);
    ASSERT_TRUE(small.save(documents.filePath(QStringLiteral("small.png"))));
    window->load_file(write("images.md", "![wide](wide.png)\n\n![small](small.png)\n"));
    QTest::qWait(20);

    QTextDocument* page = window->viewer->document();
    const int column = text_width(*window->viewer);
    EXPECT_EQ(window->viewer->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(page->documentLayout()->documentSize().width(), window->viewer->viewport()->width());
    const QRectF wide_block = page->documentLayout()->blockBoundingRect(page->firstBlock());
    EXPECT_NEAR(wide_block.height(), 300.0 * column / 3000, 8.0) << "aspect ratio kept";
    const QRectF small_block = page->documentLayout()->blockBoundingRect(page->lastBlock());
    EXPECT_NEAR(small_block.height(), 20.0, 8.0) << "small images keep their size";
}

// Emoji show in colour, not as boxes: the colour emoji face is among the dependencies.
TEST_F(PageLookTest, EmojiShowInAColourFace) {
    auto window = make_active_window();
    window->load_file(write("emoji.md", "## \U0001F680 Launch\n\nShip it :tada: today.\n"));
    const QTextDocument& page = *window->viewer->document();
    for (const QString& emoji : {QStringLiteral("\U0001F680"), QStringLiteral("\U0001F389")}) {
        SCOPED_TRACE(emoji.toStdString());
        const QTextBlock block = folvane::test::block_containing(page, emoji);
        ASSERT_TRUE(block.isValid());
        const QList<QGlyphRun> runs =
            block.layout()->glyphRuns(static_cast<int>(block.text().indexOf(emoji)), 2);
        ASSERT_FALSE(runs.isEmpty());
        EXPECT_TRUE(runs.front().rawFont().familyName().contains(QStringLiteral("Emoji")))
            << runs.front().rawFont().familyName().toStdString();
    }
}

// A project's logo or diagram is often an SVG: it shows at its own size, through Qt's SVG
// image plugin, in Markdown and in raw HTML alike.
TEST_F(PageLookTest, LocalSvgImagesShow) {
    auto window = make_active_window();
    window->resize(1000, 700);
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\">"
                           "<rect width=\"120\" height=\"60\" fill=\"#0969da\"/></svg>";
    QFile file(documents.filePath(QStringLiteral("logo.svg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(svg);
    file.close();
    window->load_file(write("svg.md", "![logo](logo.svg)\n\n<p align=\"center\"><img src=\"logo.svg\"></p>\n"));
    QTest::qWait(20);
    QTextDocument* page = window->viewer->document();
    EXPECT_EQ(image_objects(*page), 2);
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
        if (block.text().trimmed().isEmpty() && block.length() <= 1) continue;
        EXPECT_NEAR(page->documentLayout()->blockBoundingRect(block).height(), 60.0, 8.0);
    }
    const QVariant image =
        page->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.svg")));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.value<QImage>().pixelColor(60, 30), QColor(0x09, 0x69, 0xda));
}

TEST_F(PageLookTest, ImagesThatCantBeShownLeaveNoImageObjectsOnlyTheirLabels) {
    auto window = make_active_window();
    QByteArray badges;
    for (int i = 0; i < 20; ++i)
        badges += "[![badge " + QByteArray::number(i) + "](https://ci.example.org/" +
                  QByteArray::number(i) + ".svg)](https://ci.example.org/) ";
    window->load_file(write("badges.md", badges + "\n\n![gone](missing.png)\n"));
    QTextDocument* page = window->viewer->document();
    EXPECT_EQ(image_objects(*page), 0);
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("badge 19")));
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("gone")));
    const int link = link_position(*page, QStringLiteral("https://ci.example.org/"));
    ASSERT_GE(link, 0) << "the label is the link";
    QTextCursor cursor(page);
    cursor.setPosition(link + 2);
    EXPECT_TRUE(cursor.charFormat().anchorHref().startsWith(QStringLiteral("https://ci")));
}

}  // namespace
