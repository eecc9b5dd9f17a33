/*
 * Checks how a Markdown page looks in the viewer: text size and zoom, faces, column width, lists,
 * code, images and the page height limit. Most tests open a window, set its width, write a
 * Markdown file, load it and measure the laid-out document in pixels; where layout has to settle
 * first, they let the event loop run for a moment. The tests of zoom steps, face choice and the
 * face memo run tables of cases without a main window. The application font, the cache folder
 * variable and the height limit belong to the whole process, so a test that changes one puts it
 * back before the next test runs.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>
#include <cmath>
#include <ostream>

#include "face_memo.h"
#include "font_families.h"
#include "page_height_limit.h"
#include "page_look.h"
#include "page_test_support.h"
#include "window_test_support.h"

namespace {

using namespace folvane::page_look;
using namespace window_test;

TEST_F(PageLookTest, PageTextIsAThirdLargerThanTheDesktopsAndZoomStartsFromThere) {
    auto window = make_active_window();
    const QFont desktop_font = QApplication::font();
    // A font set in pixels reports a point size of -1; QFontInfo then gives the size of the face
    // really in use, so the expectation holds on a desktop of either kind.
    const double desktop_points = desktop_font.pointSizeF() > 0
                                      ? desktop_font.pointSizeF()
                                      : QFontInfo(desktop_font).pointSizeF();
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), desktop_points * PAGE_TEXT_SCALE);
    // At 96 dpi Qt's 9 pt default is 12 px; GitHub's page text is 16 px.
    if (QFontInfo(desktop_font).pixelSize() == 12) {
        // 12 px times four thirds is 16 px. On a desktop with another font size this whole-pixel
        // check is passed over and the ratio above stands alone.
        EXPECT_EQ(QFontInfo(window->viewer->font()).pixelSize(), 16);
    }

    window->load_file(write("text.md", wide_paragraph()));
    const QTextBlock body = window->viewer->document()->firstBlock();
    const int lines = body.layout()->lineCount();
    // The pitch below is the block's height divided by its lines. A first line that differs from
    // the others weighs less the more lines there are, so a paragraph that fitted on one or two
    // would prove little.
    ASSERT_GT(lines, 2);
    const double pitch = block_rect(*window, body.text()).height() / lines;
    const double text_px = QFontInfo(window->viewer->font()).pixelSize();
    // With 16 px text the two bounds are 22.4 and 25.6 px, on either side of 24.
    EXPECT_GT(pitch, text_px * 1.4) << "GitHub's line height of 1.5";
    EXPECT_LT(pitch, text_px * 1.6);

    // The key goes to the viewer as a user's would, so the shortcut is tested along with the
    // reset. No zoom step comes before it: the size must stay where it started.
    QTest::keyClick(window->viewer, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), desktop_points * PAGE_TEXT_SCALE)
        << "reset zoom is GitHub's size, not the desktop's";
}

// The page names its faces itself: a desktop set in a serif face keeps GitHub's sans serif.
TEST_F(PageLookTest, PageTextIsInThePagesFacesWhateverTheDesktopsFont) {
    const QFont desktop_font = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif")));
    auto window = make_active_window();
    // The window has been built under the serif font by now. The font is put back here, before the
    // skip below can leave the test, so that it doesn't reach later tests.
    QApplication::setFont(desktop_font);
    window->load_file(write("text.md", "Plain words and a [link](https://example.org).\n"));

    // The generic name is resolved through QFontInfo to the face this machine really uses, since a
    // QFont gives back just the name it was asked for.
    QFont sans_serif(QStringLiteral("sans-serif"));
    sans_serif.setStyleHint(QFont::SansSerif);
    const QString page_face = QFontInfo(sans_serif).family();
    const QString serif_face = QFontInfo(QFont(QStringLiteral("DejaVu Serif"))).family();
    // With one face behind both names the comparison below would fail even for a page that names
    // its own faces.
    if (page_face == serif_face) GTEST_SKIP() << "this machine has one face for both";
    const QTextDocument* page = window->viewer->document();
    for (auto it = page->firstBlock().begin(); !it.atEnd(); ++it) {
        // A fragment's format holds the properties set on that piece of text alone; resolve()
        // fills in the others from the document's default font. The plain words and the link have
        // different formats, so they come as separate fragments and are checked one by one.
        const QFont shown = it.fragment().charFormat().font().resolve(page->defaultFont());
        SCOPED_TRACE(it.fragment().text().toStdString());
        EXPECT_NE(QFontInfo(shown).family().toStdString(), serif_face.toStdString());
    }
}

// The page takes the face a browser takes for GitHub's list: the first installed, else a name
// the system maps to a face of its own, else the system's sans serif.
TEST(PageZoom, StepsStayWithinFivePointsAndFourTimesTheStartingSize) {
    // Each row starts a new viewer at `start`, moves it by `points` and expects `expected`, all in
    // points.
    const struct {
        const char* name;
        double start;
        double points;
        double expected;
    } cases[] = {
        {"one step up", 12, 1, 13},
        {"one step down", 12, -1, 11},
        {"down to five points, no further", 6, -3, 5},
        {"up to four times the starting size, no further", 46, 5, 48},
        {"at the largest size a step up changes nothing", 48, 1, 48},
    };
    // The upper limit is four times this base, 48, whatever size the viewer has when the step is
    // taken.
    constexpr double BASE = 12;
    for (const auto& row : cases) {
        QTextBrowser viewer;
        QFont font = viewer.font();
        font.setPointSizeF(row.start);
        viewer.setFont(font);
        // From 46 a step of 5 would give 51 and is held at 48; from 6 a step of -3 would give 3
        // and is held at 5. A step that overshoots lands on the limit rather than being dropped.
        zoom_by(viewer, BASE, row.points);
        EXPECT_DOUBLE_EQ(viewer.font().pointSizeF(), row.expected) << row.name;
        // The start differs from the base in several rows, so this shows that a reset goes to the
        // base and not to the size the viewer had before the step.
        reset_zoom(viewer, BASE);
        EXPECT_DOUBLE_EQ(viewer.font().pointSizeF(), BASE) << row.name;
    }
}

TEST(PageZoom, AFontSetInPixelsZoomsFromItsSizeInPoints) {
    QTextBrowser viewer;
    QFont font = viewer.font();
    // After this call pointSizeF() is -1. Adding a step to that would give a size of no use, so
    // point_size() has to come up with the size in points first.
    font.setPixelSize(16);
    viewer.setFont(font);
    const double points = point_size(viewer.font());
    ASSERT_GT(points, 0);
    zoom_by(viewer, points, 1);
    EXPECT_DOUBLE_EQ(viewer.font().pointSizeF(), points + 1);
}

TEST(PageFacesTest, TakeTheFaceABrowserTakes) {
    // The order is the order of preference. In the first case Arial stands before Noto Sans among
    // the installed families, yet Noto Sans wins because it comes earlier in this list.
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
        // Stands in for the system's font matching, so that the result doesn't depend on the
        // machine's fonts. In the second case none of the four names is installed: Segoe UI and
        // Noto Sans come out as the default DejaVu Sans, and Helvetica is the first to give
        // another face, Liberation Sans.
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

TEST(FaceMemoTest, KeyChangesWithEachThingTheChoiceDependsOn) {
    using folvane::face_memo::key;
    const QStringList faces = {"Segoe UI", "Arial"};
    const QStringList installed = {"DejaVu Sans", "DejaVu Serif"};
    const QStringList stamps = {"/etc/fonts/conf.d 1700000000000"};
    const QByteArray base = key(faces, installed, stamps);
    // The same input has to give the same key, or a kept face would never be found again.
    EXPECT_EQ(key(faces, installed, stamps), base);
    struct Case {
        const char* name;
        QByteArray changed;
    };
    // The last row matters most: Arial leaves the end of the first list for the start of the
    // second, so both lists read one after the other give the same names in the same order. A key
    // that joined them without marking where one ends would not change.
    const Case cases[] = {
        {"faces in another order", key({"Arial", "Segoe UI"}, installed, stamps)},
        {"a family installed", key(faces, installed + QStringList{"Liberation Sans"}, stamps)},
        {"a configuration file changed", key(faces, installed, {"/etc/fonts/conf.d 1700000000001"})},
        {"a name moved to the next list", key({"Segoe UI"}, QStringList{"Arial"} + installed, stamps)},
    };
    for (const Case& c : cases) EXPECT_NE(c.changed, base) << c.name;
}

TEST(FaceMemoTest, AMemoGivesItsFaceOnlyUnderItsOwnKey) {
    using namespace folvane::face_memo;
    const QByteArray memo_key = key({"Arial"}, {"DejaVu Sans"}, {});
    // The round trip comes first, as a fatal check: a reader that refused everything would pass
    // all the cases below.
    ASSERT_EQ(read(write(memo_key, "Liberation Sans"), memo_key), "Liberation Sans");
    struct Case {
        const char* name;
        QByteArray memo;
    };
    // A valid memo is the key and the face, each ended by a newline, and nothing more. The first
    // row is well formed but made for other installed families; the others break the form. The one
    // cut short lacks just its last newline, so a file written in part is not taken for a whole
    // one.
    const Case cases[] = {
        {"another key", write(key({"Arial"}, {"Liberation Sans"}, {}), "Liberation Sans")},
        {"empty", ""},
        {"the key alone", memo_key + '\n'},
        {"no face", memo_key + "\n\n"},
        {"cut short", memo_key + "\nLiberation Sans"},
        {"a line more", memo_key + "\nLiberation Sans\nDejaVu Sans\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.memo, memo_key), std::nullopt) << c.name;
}

// The page's face is looked up once and kept: a later start takes the kept one, which is the
// one looked up, and looks again when the memo is of other fonts or names a face now gone.
TEST(FaceMemoTest, ThePageKeepsTheFaceItResolvedAndTakesTheKeptOneLater) {
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    // The cache folder of the whole run again afterwards, however the test ends.
    struct CacheFolder {
        // Read when the object is made, which has to be before the variable is changed below. The
        // object is declared after the temporary folder and so destroyed before it: the variable
        // no longer points at the folder when that is deleted.
        QByteArray saved = qgetenv("XDG_CACHE_HOME");
        ~CacheFolder() { qputenv("XDG_CACHE_HOME", saved); }
    } restore;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const QString memo = folvane::face_memo::memo_path();
    // Makes sure that the path follows the changed variable before anything is written, so the
    // test can't overwrite the memo in the user's own cache.
    ASSERT_TRUE(memo.startsWith(cache.path()));
    // A new viewer is set up on each call, which stands for a new start of the program. With no
    // families set, value(0) gives an empty string instead of failing.
    const auto page_face = [] {
        QTextBrowser viewer;
        set_up_viewer(viewer);
        return viewer.font().families().value(0);
    };
    // A file that can't be opened reads as empty text. Splitting that gives one part, so the check
    // for three parts below fails cleanly instead of reading past the list.
    const auto memo_text = [&] {
        QFile file(memo);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The file is closed when the lambda ends, so the text is on disk before the next viewer looks
    // for it. Truncating keeps the tail of a longer earlier memo from staying behind.
    const auto plant = [&](const QByteArray& text) {
        QFile file(memo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };

    if (folvane::font_families::first_installed({"Segoe UI", "Noto Sans", "Helvetica", "Arial"},
                                                QFontDatabase::families())) {
        GTEST_SKIP() << "one of GitHub's faces is installed: nothing to look up or keep";
    }
    const QString resolved = page_face();
    // The text "key, newline, face, newline" splits into three parts: the key, the face and an
    // empty one after the last newline. The key is used again below to build memos that this
    // machine's fonts match.
    const QList<QByteArray> kept = memo_text().split('\n');
    ASSERT_EQ(kept.size(), 3) << "the face looked up is kept";
    EXPECT_EQ(QString::fromUtf8(kept.at(1)), resolved);
    EXPECT_EQ(page_face(), resolved) << "the kept face is the one resolved";

    // Another installed family (one foundry's), so that taking it shows the memo was read.
    const QStringList installed = QFontDatabase::families();
    const auto other = std::find_if(installed.begin(), installed.end(), [&](const QString& family) {
        return family != resolved && !family.contains(QLatin1String(" ["));
    });
    ASSERT_NE(other, installed.end());
    // The key is the right one and just the face is changed. A fresh lookup would give `resolved`
    // again, so getting this other face shows that it came from the memo.
    plant(kept.at(0) + '\n' + other->toUtf8() + '\n');
    EXPECT_EQ(page_face(), *other) << "a later start takes the kept face";

    struct Case {
        const char* name;
        QByteArray memo;
    };
    // Each row spoils one half of the memo: the first has an installed face under a wrong key, the
    // second the right key with a face that isn't there.
    const Case cases[] = {
        {"a memo of other fonts", "0000\n" + other->toUtf8() + '\n'},
        {"a kept face no longer installed", kept.at(0) + "\nNo Such Face\n"},
    };
    for (const Case& c : cases) {
        plant(c.memo);
        EXPECT_EQ(page_face(), resolved) << c.name << " is looked up again";
        // The lookup also replaces the bad memo, under the same key as at first, so the next start
        // finds a good one.
        EXPECT_EQ(memo_text(), kept.at(0) + '\n' + resolved.toUtf8() + '\n') << c.name;
    }
}

// One window width and number of zoom steps, with the layout expected there. The name also serves
// as the row's text in test output.
struct ColumnCase {
    const char* name;
    int window_width;
    int zoom_steps;
    bool centred;  // false: the text takes the width, within the page margins
};

// GoogleTest finds this function by the argument's type and prints the name; without it, a failure
// would show the bytes of the struct.
void PrintTo(const ColumnCase& row, std::ostream* out) {
    *out << row.name;
}

// Joins the window fixture with the table of cases, so each row runs as a test of its own with a
// fresh fixture.
class PageColumnTest : public PageLookTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(PageColumnTest, TextColumnStopsAtReadableWidthAndIsCentred) {
    const ColumnCase& row = GetParam();
    auto window = make_active_window();
    window->resize(row.window_width, 700);
    window->load_file(write("wide.md", wide_paragraph()));
    // The zoom comes after the load and goes through the keyboard, so the page already shown has
    // to rewrap to its new column.
    for (int i = 0; i < row.zoom_steps; ++i)
        QTest::keyClick(window->viewer, Qt::Key_Equal, Qt::ControlModifier);
    QTest::qWait(20);

    const QRectF text = block_rect(*window, QString::fromUtf8(wide_paragraph()));
    const int viewport = window->viewer->viewport()->width();
    // The free space on either side of the text, measured in the viewport. In a centred column
    // both are equal and larger than the page margin; otherwise both are the margin itself.
    const double left = text.left();
    const double right = viewport - text.right();
    if (row.centred) {
        // column_width() is asked after the zoom, so the expected width is the one for the current
        // text size and not the one the page had when loaded.
        EXPECT_NEAR(text.width(), column_width(*window), 2.0);
        EXPECT_NEAR(left, right, 2.0) << "centred";
        EXPECT_GT(left, PAGE_MARGIN);
    } else {
        EXPECT_NEAR(left, PAGE_MARGIN, 1.0);
        EXPECT_NEAR(right, PAGE_MARGIN, 1.0);
        // The text is narrower than the full column, which shows that the window and not the
        // readable width set the limit here.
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
    // Both pages begin with the same paragraph, so one measurement serves for either. They differ
    // greatly in length, and loading big, small and big again checks the column after a change in
    // both directions.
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
    // The distance between two plain neighbours is the measure for the others. From "Navel
    // oranges" to "Pears" the nested list ends, and a margin left at its end would show up as a
    // larger step.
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
        // The block's left edge alone is not where the text begins: the line has an offset of its
        // own inside the block's layout, and the two are added.
        return block_rect(*window, text).left() + block.layout()->lineAt(0).x();
    };
    // The plain paragraph gives the zero point, so the page margin and any centring of the column
    // drop out of the differences below.
    const double text = text_left("Text.");
    const double em = QFontInfo(window->viewer->font()).pixelSize();
    // With 16 px text the three levels stand 32, 64 and 96 px in from the paragraph. The numbered
    // list, at the first level, has to match the first bullet.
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
        // A block outside a list, such as an empty paragraph between the two lists, stops the test
        // here, before its list is used.
        ASSERT_NE(block.textList(), nullptr) << block.text().toStdString();
        EXPECT_EQ(block.blockFormat().marker(), QTextBlockFormat::MarkerType::NoMarker);
        // The box is the first character of the item's own text, not a marker that Qt draws, which
        // is why the marker is expected to be off.
        boxes << block.text().left(1);
    }
    EXPECT_EQ(boxes, (QList<QString>{u"\u2611"_qs, u"\u2610"_qs, u"\u2611"_qs, u"\u2610"_qs}));
    const QTextList* bullets = page->begin().textList();
    EXPECT_EQ(bullets->format().style(), QTextListFormat::ListStyleUndefined)
        << "no bullet beside the box";
    // Numbered items keep their number and show the box as well, while a bullet would merely stand
    // beside the box and is left out.
    EXPECT_EQ(page->lastBlock().textList()->format().style(), QTextListFormat::ListDecimal);
}

TEST_F(PageLookTest, LongCodeLinesWrapInsideTheirBoxInsteadOfWideningThePage) {
    auto window = make_active_window();
    window->resize(900, 600);
    // The options make one source line of 713 characters, far more than fit in a window 900 px
    // wide.
    QByteArray line = "run";
    for (int i = 0; i < 60; ++i) line += " --option-" + QByteArray::number(i);
    window->load_file(write("code.md", "Text.\n\n```sh\n" + line + "\nshort\n```\n"));
    QTest::qWait(20);
    const QSizeF page = window->viewer->document()->documentLayout()->documentSize();
    EXPECT_LE(page.width(), window->viewer->viewport()->width());
    EXPECT_EQ(window->viewer->horizontalScrollBar()->maximum(), 0);
    // The page could also keep its width by dropping the end of the line; counting all 60 options
    // in the text rules that out.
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
        // A range of one or two pixels would give a scroll bar with nothing to scroll to. It is
        // refused at each width, also the narrow ones where a larger range is right.
        EXPECT_FALSE(range > 0 && range <= 2) << "a rounding's range, " << width;

        window->load_file(wide);
        QTest::qWait(20);
        EXPECT_GT(window->viewer->horizontalScrollBar()->maximum(), 0) << "wide, " << width;
    }
    EXPECT_TRUE(desktop.critical.isEmpty());
}

// --- Code --------------------------------------------------------------------------------------

// The pixel size Qt lays out the first occurrence of `text` in.
double laid_out_size(const QTextDocument& page, const QString& text) {
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(text);
        if (at < 0) continue;
        // The glyph run of the first character tells what was really drawn, after Qt has chosen
        // faces and rounded sizes. If the block has no glyphs for it, the search goes on to the
        // next block.
        const QList<QGlyphRun> runs = block.layout()->glyphRuns(static_cast<int>(at), 1);
        if (!runs.isEmpty()) return runs.front().rawFont().pixelSize();
    }
    // Records the failure without leaving the calling test, which goes on with the 0 returned
    // here.
    ADD_FAILURE() << "no text " << text.toStdString();
    return 0;
}

// The face Qt lays the first occurrence of `text` out in.
QRawFont laid_out_font(const QTextDocument& page, const QString& text) {
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(text);
        if (at < 0) continue;
        const QList<QGlyphRun> runs = block.layout()->glyphRuns(static_cast<int>(at), 1);
        // The raw font names the face that supplied the glyph, also where Qt fell back to another
        // one; the character format would name just the faces asked for.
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
        // A font is made from the name of the face actually used, and QFontInfo tells whether that
        // face is monospaced. Asking the page's own format would repeat the wish and not the
        // result.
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
        // The bounds leave room for rounding to whole pixels. 85 % of 16 px is 13.6 px: drawn at
        // 14 px the ratio is 0.875, at 13 px it is 0.8125, and both pass, while code at the full
        // text size gives 1 and fails.
        const double ratio = laid_out_size(page, c.code) / laid_out_size(page, c.text);
        EXPECT_GT(ratio, 0.75);
        EXPECT_LT(ratio, 0.9);
    }
    const QTextBlock paragraph = folvane::test::block_containing(page, "pcode");
    bool pale = false;
    for (auto it = paragraph.begin(); !it.atEnd(); ++it) {
        // Inline code has a format of its own and so forms a fragment of its own, whose text can
        // be compared as a whole.
        if (it.fragment().text() == "pcode")
            pale = it.fragment().charFormat().background().color() == QColor(0xef, 0xf1, 0xf3);
    }
    EXPECT_TRUE(pale);
}

// --- Images ------------------------------------------------------------------------------------

int image_objects(const QTextDocument& document) {
    // Counts fragments with an image format. Neighbouring images that share one format would form
    // a single fragment, so the count suits pages whose images stand apart.
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) ++count;
    return count;
}

TEST_F(PageLookTest, WideImageIsScaledDownToTheColumnKeepingItsShape) {
    auto window = make_active_window();
    window->resize(1000, 700);
    // Ten times as wide as high and wider than the window, so it has to shrink; the small picture
    // further down fits and has to stay as it is.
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
    // In a column of 900 px the picture should be 300 * 900 / 3000 = 90 px high. The 8 px allow
    // for the space the text line adds around it.
    EXPECT_NEAR(wide_block.height(), 300.0 * column / 3000, 8.0) << "aspect ratio kept";
    const QRectF small_block = page->documentLayout()->blockBoundingRect(page->lastBlock());
    EXPECT_NEAR(small_block.height(), 20.0, 8.0) << "small images keep their size";
}

// Emoji show in colour, not as boxes: the colour emoji face is among the dependencies.
TEST_F(PageLookTest, EmojiShowInAColourFace) {
    auto window = make_active_window();
    // One emoji is written as a character and the other as the short name :tada:, which has to
    // become U+1F389 before it can be found in the page.
    window->load_file(write("emoji.md", "## \U0001F680 Launch\n\nShip it :tada: today.\n"));
    const QTextDocument& page = *window->viewer->document();
    for (const QString& emoji : {QStringLiteral("\U0001F680"), QStringLiteral("\U0001F389")}) {
        SCOPED_TRACE(emoji.toStdString());
        const QTextBlock block = folvane::test::block_containing(page, emoji);
        ASSERT_TRUE(block.isValid());
        // Both emoji lie outside the basic plane and take two UTF-16 units in a QString, so the
        // run is asked for two positions to cover the whole character.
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
    // The size is set in the SVG itself, so the 60 px expected below don't depend on the column,
    // which is far wider than 120 px.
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
        // An empty block has length 1, its separator. A block holding an image isn't skipped: the
        // image stands in the text as a replacement character, so the text is not empty.
        if (block.text().trimmed().isEmpty() && block.length() <= 1) continue;
        EXPECT_NEAR(page->documentLayout()->blockBoundingRect(block).height(), 60.0, 8.0);
    }
    const QVariant image =
        page->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.svg")));
    ASSERT_TRUE(image.isValid());
    // The block's height alone could come from a blank placeholder of the right size. The pixel in
    // the middle has to be the rectangle's fill, which shows that the drawing was really rendered.
    EXPECT_EQ(image.value<QImage>().pixelColor(60, 30), QColor(0x09, 0x69, 0xda));
}

TEST_F(PageLookTest, ImagesThatCantBeShownLeaveNoImageObjectsOnlyTheirLabels) {
    auto window = make_active_window();
    // Each badge is an image on a web address inside a link, so its label has to stay in the text
    // and still work as the link. The missing local file at the end covers the other way an image
    // can fail.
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
    // charFormat() describes the character before the cursor. Two positions past the start of the
    // link the cursor is inside the label, so the format read is the label's own.
    cursor.setPosition(link + 2);
    EXPECT_TRUE(cursor.charFormat().anchorHref().startsWith(QStringLiteral("https://ci")));
}

}  // namespace

// --- Page height -----------------------------------------------------------------------------

namespace height = folvane::page_height_limit;

// A lower page height limit for one test, so that a small page reaches it.
class LowerHeightLimit {
public:
    // The limit is shared by the whole process, so it is tied to this object's life and is lifted
    // also when a failed assertion leaves the test early.
    explicit LowerHeightLimit(double limit) { height::set_limit(limit); }
    // Puts back the standard limit, not the one found at the start, so these objects are not to be
    // nested: the inner one would lift the outer one's limit.
    ~LowerHeightLimit() { height::set_limit(height::SAFE_PAGE_HEIGHT); }
    // A copy would lift the limit at its own end, while the first object was still meant to hold
    // it.
    LowerHeightLimit(const LowerHeightLimit&) = delete;
    LowerHeightLimit& operator=(const LowerHeightLimit&) = delete;
};

QByteArray wrapped_paragraphs(int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += "Paragraph " + QByteArray::number(i);
        // 300 words wrap over many lines at any window width used here, so a narrower column or
        // larger text makes the page markedly taller.
        for (int word = 0; word < 300; ++word) text += " word";
        text += "\n\n";
    }
    return text;
}

// Lays the whole page out, as scrolling to its end would.
double full_height(const folvane::MainWindow& window) {
    return window.viewer->document()->documentLayout()->documentSize().height();
}

TEST_F(PageLookTest, ZoomStopsShortOfAPageTallerThanTheLimit) {
    auto window = make_active_window();
    window->resize(1000, 700);
    window->load_file(write("tall.md", wrapped_paragraphs(60)));
    const double base = point_size(window->viewer->font());
    // Measured after the load and before the limit is set, so the page starts at two thirds of its
    // limit. Larger text needs higher lines and more of them, so the height grows faster than the
    // text size and reaches the limit well before the largest zoom.
    const LowerHeightLimit limit(1.5 * full_height(*window));
    // The loop may run on after the limit is reached: a step that would make the page too tall has
    // to leave the size as it is.
    for (int step = 0; step < 4 * base; ++step) zoom_by(*window->viewer, base, ZOOM_STEP_POINTS);
    QTest::qWait(20);
    const double zoomed = point_size(window->viewer->font());
    EXPECT_GT(zoomed, base) << "steps that keep the page within the limit are taken";
    EXPECT_LT(zoomed, base * MAX_ZOOM_FACTOR);
    EXPECT_LT(full_height(*window), height::limit());
    zoom_by(*window->viewer, base, -ZOOM_STEP_POINTS);
    // Exactly one step down from the size reached: the refused steps must not have been counted
    // somewhere, to be worked off first.
    EXPECT_DOUBLE_EQ(point_size(window->viewer->font()), zoomed - ZOOM_STEP_POINTS)
        << "zooming out still works";
}

TEST_F(PageLookTest, ANarrowWindowKeepsTheNarrowestColumnWithinTheLimitAndScrollsSideways) {
    auto window = make_active_window();
    window->resize(1000, 700);
    window->load_file(write("tall.md", wrapped_paragraphs(60)));
    // Going from 1000 to 400 px more than doubles the number of lines, which is past the factor of
    // 1.5 allowed here. The column therefore has to stay wider than the window.
    const LowerHeightLimit limit(1.5 * full_height(*window));
    window->resize(400, 700);
    QTest::qWait(20);
    QTextBrowser& viewer = *window->viewer;
    EXPECT_LT(full_height(*window), height::limit());
    // The right side is the width the text would have if it followed the window; being wider is
    // what brings the sideways scrolling checked next.
    EXPECT_GT(text_width(viewer), viewer.viewport()->width() - 2 * PAGE_MARGIN);
    EXPECT_GT(viewer.horizontalScrollBar()->maximum(), 0);

    // At this width the page is back at two thirds of the limit, so nothing holds the column any
    // more and the scroll range has to go as well.
    window->resize(1000, 700);
    QTest::qWait(20);
    EXPECT_EQ(text_width(viewer), viewer.viewport()->width() - 2 * PAGE_MARGIN)
        << "a wide enough window has the column follow it again";
    EXPECT_EQ(viewer.horizontalScrollBar()->maximum(), 0);
}

TEST_F(PageLookTest, AMegabytePageKeepsTheWholeZoomRangeAndRewraps) {
    auto window = make_active_window();
    window->resize(1000, 700);
    const QByteArray text = wrapped_paragraphs(700);
    // A paragraph has a little over 1,512 bytes, so 700 of them come to about 1.06 million. The
    // check keeps the test honest if the paragraphs are ever made shorter.
    ASSERT_GT(text.size(), 1000 * 1000);
    window->load_file(write("megabyte.md", text));
    QTextBrowser& viewer = *window->viewer;
    window->resize(400, 700);
    QTest::qWait(20);
    EXPECT_EQ(text_width(viewer), viewer.viewport()->width() - 2 * PAGE_MARGIN);
    window->resize(1000, 700);
    QTest::qWait(20);
    const double base = point_size(viewer.font());
    // Asks in one step for more than the range allows: added to the base it overshoots, so the
    // result has to be the largest size itself. The limit isn't lowered in this test, so the
    // standard one must leave room for this.
    zoom_by(viewer, base, base * MAX_ZOOM_FACTOR);
    EXPECT_DOUBLE_EQ(point_size(viewer.font()), base * MAX_ZOOM_FACTOR);
}

// The first estimate comes from the page's top; here the tall part, headings set twice as
// large as the text, comes after it.
TEST_F(PageLookTest, APageTallerBelowItsTopIsHeldWiderOnceThatPartIsLaidOut) {
    QByteArray headings;
    for (int i = 0; i < 60; ++i) headings += "# " + wide_paragraph() + "\n\n";
    const QString path = write("tall_below.md", wrapped_paragraphs(20) + headings);
    // The first window measures the page without a lowered limit and is closed at the end of its
    // block, before the limit for the second is set.
    double height_as_wide = 0;
    {
        auto wide = make_active_window();
        wide->resize(1000, 700);
        wide->load_file(path);
        height_as_wide = full_height(*wide);
    }
    // At the same window width the page would be a quarter taller than this limit, so its column
    // has to become wider than the window although the window never changes.
    const LowerHeightLimit limit(0.8 * height_as_wide);
    auto window = make_active_window();
    window->resize(1000, 700);
    window->load_file(path);
    // Much longer than the other waits, to give the layout time to get past the paragraphs at the
    // top and reach the headings.
    QTest::qWait(1000);
    EXPECT_LT(full_height(*window), height::limit());
    EXPECT_GT(window->viewer->horizontalScrollBar()->maximum(), 0);
}
