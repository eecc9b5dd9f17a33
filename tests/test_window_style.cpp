/*
 * Renders the main window into an image and compares single pixels with the design's colours,
 * since a style that is set but not painted would pass a check of properties. A typical test
 * builds the window, opens or loads something, lets the event loop paint, takes a screenshot and
 * samples points given in a widget's own coordinates. The dark-palette tests repeat this under a
 * dark desktop, where text must stay dark on light panes. Other tests cover the choice between
 * icon-font glyphs and drawn icons, the app-bar buttons and the highlight of Contents rows. An
 * image is a snapshot, so a new one is needed after each change of state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextList>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "config.h"
#include "find_bar.h"
#include "window_style.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace folvane::window_style;
using namespace window_test;

// The expected colours are spelled out here, so a colour changed in the window has to be changed
// here as well.
const QColor PRIMARY(0x09, 0x69, 0xda);
const QColor PANE_GREY(0xf6, 0xf8, 0xfa);
const QColor BORDER_GREY(0xd1, 0xd9, 0xe0);
const QColor HOVER_GREY(0xea, 0xee, 0xf2);
const QColor SELECTED_BLUE(0xdd, 0xf4, 0xff);

int colour_distance(const QColor& a, const QColor& b) {
    // The sum of the channel differences runs from 0 for equal colours to 765 for black against
    // white, and alpha is left out. PANE_GREY and HOVER_GREY, for example, are 12 + 10 + 8 = 30
    // apart, so limits well below that still tell them apart.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

class WindowStyleTest : public WindowTest {};

// A style sheet over the panes shown at start-up costs a tenth of it; they are coloured in code.
TEST_F(WindowStyleTest, AppBarIsColouredWithoutAWindowStyleSheet) {
    auto window = make_window(true);
    EXPECT_TRUE(window->styleSheet().isEmpty());
    EXPECT_TRUE(window->centralWidget()->styleSheet().isEmpty());

    const QImage image = screenshot(*window);
    const auto* bar = window->findChild<QWidget*>(QStringLiteral("appBar"));
    ASSERT_NE(bar, nullptr);
    // Sampled near the top and near the bottom, so a bar that is coloured over part of its height
    // fails.
    EXPECT_EQ(pixel_at(image, *bar, {4, 4}), PRIMARY);
    EXPECT_EQ(pixel_at(image, *bar, {4, bar->height() - 4}), PRIMARY);
}

// The rule selects the bar by its class name, which Qt only knows as "FindBar" when the class
// sits outside any namespace; otherwise the bar shows the central widget's white through it.
TEST_F(WindowStyleTest, FindBarIsStyledByItsClassName) {
    auto window = make_window(true);
    window->find_bar->open_bar();
    QTest::qWait(20);
    const QImage image = screenshot(*window);

    const auto* splitter = window->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    // Handle 1 lies between the first and the second pane. Qt keeps handle 0 hidden at the edge,
    // so there would be nothing to sample there.
    const QSplitterHandle* handle = splitter->handle(1);
    ASSERT_GT(handle->width(), 0);
    // The splitter handle is transparent, so it shows the central widget's own background.
    const QColor central = pixel_at(image, *handle, handle->rect().center());
    EXPECT_EQ(central, QColor(Qt::white));

    const FindBar& bar = *window->find_bar;
    // Two pixels from the left edge at half height, where the bar's own background shows rather
    // than the input or a button.
    const QColor background = pixel_at(image, bar, {2, bar.height() / 2});
    EXPECT_EQ(background, PANE_GREY);
    EXPECT_NE(background, central);
    // The topmost pixel row is the border line, which belongs to the same style rule as the
    // background and so vanishes with it.
    EXPECT_EQ(pixel_at(image, bar, {bar.width() / 2, 0}), BORDER_GREY);
    EXPECT_EQ(pixel_at(image, *bar.input, bar.input->rect().center()), QColor(Qt::white));
}

// --- A dark desktop palette ---------------------------------------------------------------

// The darkest pixel in `rect` of `widget`: text in the design's dark grey reaches well below 100.
int darkest(const QImage& image, const QWidget& widget, const QRect& rect) {
    // Starting at the brightest value means an empty rectangle gives 255 and fails the "darker
    // than" checks instead of passing them. The loops include bottom() and right(), which in QRect
    // are the last pixels inside.
    int lowest = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            lowest = std::min(lowest, qGray(pixel_at(image, widget, {x, y}).rgb()));
    return lowest;
}

// The dark palette is in place before a test builds its window, so the widgets see it from the
// start, as on a dark desktop.
class DarkPaletteTest : public WindowStyleTest {
protected:
    void SetUp() override {
        WindowStyleTest::SetUp();
        // The palette belongs to the whole application, not to one window. Unless it is put back,
        // later tests in the same process would run with the dark one.
        saved = QApplication::palette();
        QApplication::setPalette(dark_palette());
        // The light window's own look under a dark desktop: the page theme chosen is Light.
        folvane::config::set_page_theme("light");
    }
    void TearDown() override {
        QApplication::setPalette(saved);
        WindowStyleTest::TearDown();
    }
    QPalette saved;
};

TEST_F(DarkPaletteTest, TextOnTheLightPanesAndListBulletsStayDark) {
    auto window = make_window(true);
    window->load_file(write("dark.md", "# Top\n\n## Second\n\n- first\n- second\n"));
    window->find_bar->open_bar();
    // Wide letters make sure that strokes cross the small area sampled below.
    window->find_bar->input->setText(QStringLiteral("WWWWWW"));
    QTest::qWait(20);
    const QImage image = screenshot(*window);

    QTreeWidgetItem* row = window->toc_tree->topLevelItem(0)->child(0);
    // Item rectangles are given in the viewport's coordinates, not the tree's, so the pixels have
    // to be read relative to the viewport.
    const QWidget& tree = *window->toc_tree->viewport();
    EXPECT_LT(darkest(image, tree, window->toc_tree->visualItemRect(row)), 100) << "Contents row";

    const FindBar& bar = *window->find_bar;
    const QRect typed(10, bar.input->height() / 2 - 4, 50, 8);
    EXPECT_LT(darkest(image, *bar.input, typed), 100) << "typed text";
    // A point below the text must still be white. Otherwise a dark field, not dark text, could
    // have satisfied the check before it.
    EXPECT_EQ(pixel_at(image, *bar.input, bar.input->rect().center() + QPoint(0, 8)),
              QColor(Qt::white));
    QStyleOptionButton option;
    option.initFrom(bar.match_case);
    // Just the label's area is taken, because the outline of the check box could be dark enough to
    // pass even with a pale label.
    const QRect label = bar.match_case->style()->subElementRect(QStyle::SE_CheckBoxContents,
                                                                &option, bar.match_case);
    EXPECT_LT(darkest(image, *bar.match_case, label), 100) << "Match case";
    const QList<QPushButton*> buttons = bar.findChildren<QPushButton*>();
    // The count is checked first, since the loop below would pass without testing anything if no
    // buttons were found.
    ASSERT_EQ(buttons.size(), 2);
    // Three pixels are trimmed from each side so that a dark button border is not taken for dark
    // text.
    for (const QPushButton* button : buttons)
        EXPECT_LT(darkest(image, *button, button->rect().adjusted(3, 3, -3, -3)), 100)
            << button->text().toStdString();

    // The bullet sits left of its item's text, within the line.
    QTextDocument* page = window->viewer->document();
    QTextBlock item = page->findBlock(page->find(QStringLiteral("first")).selectionStart());
    // A null list would mean the block is ordinary text, and the area to its left would hold no
    // bullet to look for.
    ASSERT_NE(item.textList(), nullptr);
    const QRect line = rect_in_viewport(*window, item.position());
    // The box runs from 14 to 3 pixels left of the text. The two free pixels keep the first
    // letter's edge out, so the darkness found is the bullet's.
    const QRect marker(line.left() - 14, line.top(), 12, line.height());
    EXPECT_LT(darkest(image, *window->viewer->viewport(), marker), 100) << "list bullet";
    const QRect text(line.left(), line.top(), 30, line.height());
    EXPECT_LT(darkest(image, *window->viewer->viewport(), text), 100) << "page text";

    window->find_bar->input->setText(QStringLiteral("first"));
    QTest::qWait(20);
    ASSERT_FALSE(bar.count->text().isEmpty());
    // The count appears after the search text changes, so the earlier image can not be used. The
    // limit is 130 instead of 100, which leaves room for a lighter grey than in the other texts.
    EXPECT_LT(darkest(screenshot(*window), *bar.count, bar.count->rect()), 130) << "match count";
}

// --- App-bar buttons -----------------------------------------------------------------------

struct FontCase {
    const char* name;
    // Family names in the form QFontDatabase::families() lists them. They are passed in, so the
    // result does not depend on the fonts of the machine running the test.
    QStringList installed;
    bool has_icon_font;
};

void PrintTo(const FontCase& row, std::ostream* out) {
    *out << row.name;
}

class IconFontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(IconFontTest, GlyphsAreShownOnlyWithOneOfTheIconFonts) {
    EXPECT_EQ(has_icon_font(GetParam().installed), GetParam().has_icon_font);
}

// Together the rows fix the matching rule: the whole family name has to match, letter case is
// ignored, and a foundry in brackets at the end does not count. "Segoe Fluent Icons Pro" therefore
// fails while "Segoe UI Symbol" with a foundry passes.
INSTANTIATE_TEST_SUITE_P(
    Families, IconFontTest,
    ::testing::Values(
        FontCase{"none installed", {}, false},
        FontCase{
            "a default Debian set", {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}, false},
        FontCase{"Segoe Fluent Icons", {"Arial", "Segoe Fluent Icons"}, true},
        FontCase{"Segoe MDL2 Assets", {"Segoe MDL2 Assets", "Tahoma"}, true},
        FontCase{"Segoe UI Symbol", {"Segoe UI Symbol"}, true},
        FontCase{"the text face Segoe UI is no icon font", {"Segoe UI", "Segoe UI Emoji"}, false},
        FontCase{"a longer name that starts alike", {"Segoe Fluent Icons Pro"}, false},
        FontCase{"another letter case", {"segoe mdl2 assets"}, true},
        FontCase{"with the foundry Qt adds to duplicates", {"Segoe UI Symbol [Microsoft]"}, true}),
    case_name<FontCase>);

TEST(DrawnIconTest, EachGlyphHasItsOwnWhiteDrawingAtEveryPixelRatio) {
    const char16_t glyphs[] = {GLYPH_SEARCH, GLYPH_OPEN, GLYPH_RECENT, GLYPH_MORE};
    QList<QImage> drawings;
    for (const char16_t glyph : glyphs) {
        const QIcon icon = drawn_icon(QChar(glyph), Qt::white);
        ASSERT_FALSE(icon.isNull()) << int(glyph);
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            // The size is in logical pixels, so the three ratios must give bitmaps of 18, 27 and
            // 36 pixels a side.
            const QPixmap pixmap = icon.pixmap(QSize(18, 18), ratio);
            // Drawn at the device size itself rather than scaled up from a smaller bitmap.
            EXPECT_EQ(pixmap.size(), QSize(18, 18) * ratio) << int(glyph) << " at " << ratio;
            // With straight alpha, a soft white edge pixel keeps its channels near 255 and just
            // its alpha drops, so it is not counted as coloured below.
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            int opaque_white = 0, coloured = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() == 255 && c.rgb() == QColor(Qt::white).rgb()) ++opaque_white;
                    // Fully transparent pixels are skipped because their colour is never seen. The
                    // margin of 250 instead of 255 absorbs rounding from the alpha conversion.
                    if (c.alpha() > 0 && (c.red() < 250 || c.green() < 250 || c.blue() < 250))
                        ++coloured;
                }
            }
            EXPECT_GT(opaque_white, 4) << int(glyph) << " at " << ratio;
            EXPECT_EQ(coloured, 0) << int(glyph) << " at " << ratio;
            // One drawing per glyph is kept, at a single ratio, so that the comparison below is
            // between images of the same size.
            if (ratio == 1.0) drawings << image;
        }
    }
    // Four drawings give six pairs. Two glyphs sharing one drawing would make their buttons
    // impossible to tell apart.
    for (int i = 0; i < drawings.size(); ++i)
        for (int j = i + 1; j < drawings.size(); ++j) EXPECT_NE(drawings[i], drawings[j]) << i << j;
    // A character without a drawing gives a null icon, which a caller can test for, rather than an
    // empty picture.
    EXPECT_TRUE(drawn_icon(QChar(u'A'), Qt::white).isNull());
}

TEST_F(WindowStyleTest, ButtonsShowDrawnIconsUnlessAnIconFontIsInstalled) {
    auto window = make_window();
    // Asks about the fonts really installed, so the test holds on machines with and without an
    // icon font and checks whichever branch applies.
    const bool glyph_font = has_icon_font(QFontDatabase::families());
    const QList<QToolButton*> buttons = app_bar_buttons(*window);
    ASSERT_EQ(buttons.size(), 4);
    // The order has to match that of the buttons in the bar, since glyph and button are paired by
    // index.
    const char16_t glyphs[] = {GLYPH_SEARCH, GLYPH_OPEN, GLYPH_RECENT, GLYPH_MORE};
    for (int i = 0; i < 4; ++i) {
        const QToolButton& button = *buttons[i];
        // Text, tooltip and action stay whichever way the glyph is shown.
        EXPECT_EQ(button.text(), QString(QChar(glyphs[i])));
        EXPECT_FALSE(button.toolTip().isEmpty());
        EXPECT_EQ(button.icon().isNull(), glyph_font) << button.toolTip().toStdString();
        // Qt draws the text of a tool button in this style when its icon is null, so the same
        // setting serves for glyphs and for drawn icons.
        EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonIconOnly);
        if (!glyph_font) {
            EXPECT_EQ(button.iconSize(), QSize(18, 18));
        }
    }
}

// The two buttons with a menu would otherwise get Qt's drop-down arrow in their lower right
// corner, and room for it. Every button is as wide as the plain Search button, and whatever it
// draws sits centred in it.
TEST_F(WindowStyleTest, MenuButtonsShowNoDropDownArrowAndKeepTheirSymbolCentred) {
    auto window = make_window(true);
    const QList<QToolButton*> buttons = app_bar_buttons(*window);
    ASSERT_EQ(buttons.size(), 4);
    // Going by the glyph order in the test above, these are the Recent and More buttons. Without a
    // menu there would be no arrow to suppress and the test would prove nothing.
    ASSERT_NE(buttons[2]->menu(), nullptr);
    ASSERT_NE(buttons[3]->menu(), nullptr);
    const QImage image = screenshot(*window);

    for (const QToolButton* button : buttons) {
        const std::string name = button->toolTip().toStdString();
        EXPECT_EQ(button->size(), buttons[0]->size()) << name;
        // Grows to the smallest rectangle around the pixels that differ clearly from the blue.
        // White is 246 + 150 + 37 = 433 away from PRIMARY, so the limit of 120 counts a soft edge
        // pixel once it is a little over a quarter white.
        QRect ink;
        for (int y = 0; y < button->height(); ++y)
            for (int x = 0; x < button->width(); ++x)
                if (colour_distance(pixel_at(image, *button, {x, y}), PRIMARY) > 120)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty()) << name << " shows nothing";
        // Computed in floating point because QRect::center() rounds to a whole pixel: for a width
        // of 36 it gives 17, while the true middle is 18.
        const QPointF ink_centre = QRectF(ink).center();
        const QPointF button_centre = QRectF(button->rect()).center();
        // A drop-down arrow in the corner would stretch the ink rectangle to the lower right and
        // pull its centre away from the button's. The size limits below catch it too, as the
        // symbol is 18 pixels wide.
        EXPECT_LE(std::abs(ink_centre.x() - button_centre.x()), 2.0) << name;
        EXPECT_LE(std::abs(ink_centre.y() - button_centre.y()), 2.0) << name;
        EXPECT_LE(ink.width(), 20) << name;
        EXPECT_LE(ink.height(), 20) << name;
    }
}

// The button under the pointer, and the one held down, lie on a white wash over the bar's blue.
TEST_F(WindowStyleTest, AppBarButtonsShowAWashWhileHoveredAndPressed) {
    auto window = make_window(true);
    QToolButton& button = *app_bar_buttons(*window).front();
    const QPoint corner(4, button.height() / 2);  // inside the rounding, clear of the symbol
    // Takes a new screenshot on each call, so it reports the button's look at that moment.
    const auto wash = [&] { return pixel_at(screenshot(*window), button, corner); };
    // PRIMARY with white over it at the given share.
    const auto over_primary = [](double white) {
        // A linear mix for each channel. A share of 0.18 gives red 9 + 246 × 0.18 = 53, green 132
        // and blue 225; 0.28 gives 78, 147 and 228. The two are 43 apart, so the tolerance of 6
        // can not confuse them.
        return QColor(qRound(0x09 + (255 - 0x09) * white), qRound(0x69 + (255 - 0x69) * white),
                      qRound(0xda + (255 - 0xda) * white));
    };
    EXPECT_EQ(wash(), PRIMARY);

    QTest::mouseMove(&button, button.rect().center());
    QTest::qWait(20);
    // If the pointer did not arrive, the test stops here instead of reporting a wrong colour.
    ASSERT_TRUE(button.underMouse());
    EXPECT_LE(colour_distance(wash(), over_primary(0.18)), 6) << "hovered";

    // setDown changes the look without sending a click, so the button's action does not run. The
    // pointer is still over it, and the expected wash is 0.28 alone, not added to the hover wash.
    button.setDown(true);
    EXPECT_LE(colour_distance(wash(), over_primary(0.28)), 6) << "held down";
    button.setDown(false);
}

// --- Contents rows -------------------------------------------------------------------------

class ContentsRowTest : public WindowStyleTest {
protected:
    void SetUp() override {
        WindowStyleTest::SetUp();
        window = make_window(true);
        // A fixed size keeps the row and column positions from depending on the default window
        // size.
        window->resize(900, 600);
        window->load_file(write("rows.md", "# Top\n\n## Middle\n\n### Inner\n\n## Other\n"));
        QTest::qWait(20);
        top = window->toc_tree->topLevelItem(0);
        ASSERT_NE(top, nullptr);
        // Middle and Other. Inner is a level deeper and so belongs to Middle, which gives the
        // tests rows with different indentation.
        ASSERT_EQ(top->childCount(), 2);
    }

    // A row's own rectangle, from the left end of its indentation to the right end of the item.
    QRect row_rect(QTreeWidgetItem* item) const {
        // The item's rectangle begins after the indentation, so it supplies just the vertical
        // extent. The horizontal one comes from the column, which covers both.
        const QRect rect = window->toc_tree->visualItemRect(item);
        return QRect(window->toc_tree->columnViewportPosition(0), rect.y(),
                     window->toc_tree->header()->sectionSize(0), rect.height());
    }

    // Points where Qt's two separate boxes left a gap or a rounded notch: just inside the
    // row's left end, the indentation's middle, and either side of where the item begins.
    QList<QPoint> seam_points(QTreeWidgetItem* item) const {
        const QRect row = row_rect(item);
        const int item_left = window->toc_tree->visualItemRect(item).left();
        const int top_edge = row.top() + 1;
        const int middle = row.center().y();
        // The two outer points lie three pixels in from the ends, clear of rounded corners. The
        // three around item_left straddle the place where indentation and item meet, at the top
        // and bottom edges where a notch would show.
        return {{row.left() + 3, middle},          {(row.left() + item_left) / 2, middle},
                {item_left - 1, top_edge},         {item_left, top_edge},
                {item_left + 1, row.bottom() - 1}, {row.right() - 3, middle}};
    }

    std::unique_ptr<MainWindow> window;
    // Owned by the tree, so it stays valid until another document is loaded and the Contents are
    // rebuilt.
    QTreeWidgetItem* top = nullptr;
};

TEST_F(ContentsRowTest, SelectedRowIsOnePaleBlueShapeWithAccentText) {
    QTreeWidgetItem* middle = top->child(0);
    window->toc_tree->setCurrentItem(middle);
    // With little or no indentation the sample points would crowd together and miss the seam.
    ASSERT_GT(window->toc_tree->visualItemRect(middle).left(), row_rect(middle).left() + 8)
        << "the row needs an indentation for the check to mean anything";
    const QImage image = screenshot(*window);
    const QWidget& viewport = *window->toc_tree->viewport();

    for (const QPoint& point : seam_points(middle))
        EXPECT_EQ(pixel_at(image, viewport, point), SELECTED_BLUE) << point.x() << "," << point.y();

    // Some of the title's pixels are the accent colour itself.
    const QRect item = window->toc_tree->visualItemRect(middle);
    // Text edges are blended with the background, so pixels within 24 of the accent count. The
    // pale blue behind the text is 388 away and can not be mistaken for it.
    int accent_pixels = 0;
    for (int y = item.top(); y <= item.bottom(); ++y)
        for (int x = item.left(); x <= item.right(); ++x)
            if (colour_distance(pixel_at(image, viewport, {x, y}), PRIMARY) <= 24) ++accent_pixels;
    EXPECT_GT(accent_pixels, 3);
}

TEST_F(ContentsRowTest, HoveredRowIsOnePaleGreyShapeAndOthersStayPlain) {
    // The innermost row has the widest indentation of the four, which makes a gap in the highlight
    // easiest to hit.
    QTreeWidgetItem* inner = top->child(0)->child(0);
    QTreeWidgetItem* other = top->child(1);
    QWidget* viewport = window->toc_tree->viewport();
    // The move goes to the viewport because that is the widget which receives mouse events over
    // the rows. The wait after it lets the hover repaint happen before the screenshot.
    QTest::mouseMove(viewport, window->toc_tree->visualItemRect(inner).center());
    QTest::qWait(50);
    const QImage image = screenshot(*window);

    for (const QPoint& point : seam_points(inner))
        EXPECT_EQ(pixel_at(image, *viewport, point), HOVER_GREY) << point.x() << "," << point.y();
    // A row that is neither hovered nor selected must keep the pane's own grey, so a highlight
    // spilling over to other rows fails here.
    for (const QPoint& point : seam_points(other))
        EXPECT_EQ(pixel_at(image, *viewport, point), PANE_GREY) << point.x() << "," << point.y();
}

}  // namespace
