// The page and the window in dark colours: under a dark desktop, by choice, and switched while
// running.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextTable>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <string>

#include "config.h"
#include "highlight.h"
#include "page_position.h"
#include "page_theme.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace folvane::page_theme;
using namespace window_test;

const QColor LIGHT_CODE_BOX(0xf6, 0xf8, 0xfa);

// The page samples below look these pieces up by their text, and the table by its two columns, so
// a change here has to be matched there. The code line starts with the keyword `int`, which gives
// the test a highlighted word at a known place.
constexpr auto DOCUMENT =
    "# A heading\n\n"
    "Some text with a [link](https://example.org).\n\n"
    "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
    "```cpp\n"
    "int WWWWWWWWWWWW = 1;\n"
    "```\n";

// The colour in `rect` of `widget` that stands out most from `ground`: the core of the glyphs
// drawn on it.
QColor strongest_against(const QImage& image, const QWidget& widget, const QRect& rect,
                         const QColor& ground) {
    // Starting from `ground` means a rect with nothing drawn in it gives back `ground` itself. Its
    // contrast with itself is the lowest there is, so the readability checks fail on missing text
    // instead of passing by accident.
    QColor strongest = ground;
    // QRect's `bottom()` is `top() + height() - 1`, hence `<=`: a rect at top 10 with height 20
    // covers rows 10 to 29. The same goes for `right()`.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = pixel_at(image, widget, {x, y});
            if (contrast(pixel, ground) > contrast(strongest, ground)) strongest = pixel;
        }
    return strongest;
}

// The start of the line where `text` starts, `width` wide.
QRect line_of(const MainWindow& window, const QString& text, int width) {
    const QTextDocument& page = *window.viewer->document();
    // `find` takes the first match from the start of the document, so `text` must occur there and
    // be specific enough. The result is in viewport coordinates, which is what `pixel_at` gets
    // together with the viewport.
    const QRect caret = rect_in_viewport(window, page.find(text).selectionStart());
    return {caret.left(), caret.top(), width, caret.height()};
}

// The palette belongs to the whole application, so a dark one set by a test would leak into the
// tests that run after it. GoogleTest builds a new fixture object for each test, so
// `light_palette` is taken before the test body can change anything, and TearDown puts it back
// even after a failed ASSERT.
class PageThemeTest : public WindowTest {
protected:
    void TearDown() override {
        QApplication::setPalette(light_palette);
        WindowTest::TearDown();
    }
    const QPalette light_palette = QApplication::palette();
};

TEST(DarkColours, EveryHighlightColourIsReadableOnTheDarkCodeBox) {
    const std::vector<std::string_view> colours = folvane::highlight::theme_colours();
    // An empty list would let the loop pass without checking a thing.
    ASSERT_GT(colours.size(), 5u);
    for (const std::string_view light : colours) {
        // A string_view need not end in a zero byte, so the length is passed along.
        const QColor colour(QString::fromLatin1(light.data(), light.size()));
        ASSERT_TRUE(colour.isValid()) << light;
        // Pins that the light colour fails on the dark box unchanged. Without this, the next check
        // could pass even if `dark_text` handed its input straight back.
        EXPECT_LT(contrast(colour, DARK_CODE_BOX), READABLE_CONTRAST) << light << " as it is";
        EXPECT_GE(contrast(dark_text(colour, true), DARK_CODE_BOX), READABLE_CONTRAST) << light;
    }
}

// `dark_text` is tried with both values of its flag: false is measured against the page, true
// against the code box. The rows run from black and greys to saturated blues and reds, where a
// small change of lightness gains little contrast.
TEST(DarkColours, ColoursWithoutACounterpartStayReadable) {
    const struct {
        const char* name;
        QColor colour;
    } rows[] = {
        {"black", Qt::black},    {"dark grey", QColor(0x33, 0x33, 0x33)},
        {"mid grey", Qt::gray},  {"navy", QColor(0x00, 0x00, 0x80)},
        {"pure blue", Qt::blue}, {"dark red", QColor(0x80, 0x00, 0x00)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_GE(contrast(dark_text(row.colour, false), DARK_PAGE), READABLE_CONTRAST);
        EXPECT_GE(contrast(dark_text(row.colour, true), DARK_CODE_BOX), READABLE_CONTRAST);
    }
    // A colour that already reads well on the dark page has to come back unchanged, not merely
    // readable.
    EXPECT_EQ(dark_text(QColor(0xff, 0x80, 0x80), false), QColor(0xff, 0x80, 0x80))
        << "already readable";
    // The HSL lightness of this fill is (255 + 204) / 2 / 255 = 0.9, so a result below 0.5 shows
    // it really was turned dark.
    EXPECT_LT(dark_fill(QColor(0xff, 0xee, 0xcc)).lightnessF(), 0.5f) << "a pale fill";
}

TEST_F(PageThemeTest, DarkDesktopGivesADarkPageAndPanesInGitHubColours) {
    // Set before the window is made, so this covers starting under a dark desktop; the switch
    // while running has its own test.
    QApplication::setPalette(dark_palette());
    auto window = make_window(true);
    window->resize(1000, 700);
    window->load_file(write("dark.md", DOCUMENT));
    window->find_bar->open_bar();
    // Lets the event loop lay out and paint the window and the opened find bar before the one
    // screenshot that the samples below share.
    QTest::qWait(20);
    const QImage image = screenshot(*window);
    const QWidget& page = *window->viewer->viewport();

    EXPECT_EQ(pixel_at(image, page, {5, page.height() - 5}), DARK_PAGE) << "page";
    const QRect heading = line_of(*window, QStringLiteral("A heading"), 150);
    EXPECT_GE(contrast(strongest_against(image, page, heading, DARK_PAGE), DARK_PAGE), 12.0);
    // 60 pixels from the start of the line keep to the plain words ahead of the link, whose colour
    // could otherwise win. The exact match needs a pixel wholly covered by a glyph, as blended
    // edge pixels lie between text and ground.
    const QRect text = line_of(*window, QStringLiteral("Some text"), 60);
    EXPECT_EQ(strongest_against(image, page, text, DARK_PAGE), DARK_TEXT);

    const QRect code = line_of(*window, QStringLiteral("int WWWW"), 25);  // the keyword
    // Eight pixels left of the first letter is still inside the box's padding, so the sample meets
    // no glyph.
    EXPECT_EQ(pixel_at(image, page, {code.left() - 8, code.center().y()}), DARK_CODE_BOX)
        << "code box";
    EXPECT_GE(contrast(strongest_against(image, page, code, DARK_CODE_BOX), DARK_CODE_BOX),
              READABLE_CONTRAST);

    // The table's borders are GitHub's dark grey, not the light page's.
    QTextTable* table = nullptr;
    for (QTextFrame* frame : window->viewer->document()->rootFrame()->childFrames())
        if (auto* found = qobject_cast<QTextTable*>(frame); found && found->columns() == 2)
            table = found;
    ASSERT_NE(table, nullptr);
    // Row 1 is the first row below the header. The band scanned is the 12 pixels above its text:
    // with the text's top at 100, rows 88 to 99, which cross the line between header and row. The
    // exact row of that line is left open.
    const QRect cell = rect_in_viewport(*window, table->cellAt(1, 0).firstPosition());
    int border = 0;
    for (int y = cell.top() - 12; y < cell.top(); ++y)
        border += pixel_at(image, page, {cell.left() + 4, y}) == DARK_BORDER;
    EXPECT_GT(border, 0) << "a row border in " << cell.top() - 12 << ".." << cell.top();

    // Samples near the bottom edge at mid-width. The names are Qt object names set on the widgets,
    // and the result of `findChild` is dereferenced directly, so a renamed widget must be renamed
    // here too.
    const auto ground = [&](const char* name) {
        const QWidget& widget = *window->findChild<QWidget*>(QString::fromLatin1(name));
        return pixel_at(image, widget, {widget.width() / 2, widget.height() - 3});
    };
    EXPECT_EQ(ground("appBar"), DARK_CODE_BOX);
    EXPECT_EQ(ground("tocPane"), DARK_CODE_BOX);
    EXPECT_EQ(pixel_at(image, *window->find_bar, {window->find_bar->width() / 2, 2}), DARK_CODE_BOX)
        << "find bar";
    // The Match case box stands out from the bar (3 is WCAG's least for a control's edge).
    const QCheckBox& match_case = *window->find_bar->match_case;
    QStyleOptionButton option;
    // `initFrom` copies the check box's size and state into the option; the style needs these to
    // work out where it draws the indicator.
    option.initFrom(&match_case);
    const QRect box =
        match_case.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &match_case);
    EXPECT_GE(contrast(strongest_against(image, match_case, box, DARK_CODE_BOX), DARK_CODE_BOX),
              3.0)
        << "Match case box";
    const QWidget& tree = *window->toc_tree->viewport();
    const QRect row = window->toc_tree->visualItemRect(window->toc_tree->topLevelItem(0));
    // The row's ground is measured at its right end rather than assumed, so the check also holds
    // if the row is painted in a colour other than the pane's.
    const QColor row_ground = pixel_at(image, tree, {row.right() - 3, row.center().y()});
    EXPECT_GE(contrast(strongest_against(image, tree, row, row_ground), row_ground),
              READABLE_CONTRAST)
        << "Contents row";
}

TEST_F(PageThemeTest, ADesktopSwitchRecoloursInPlaceKeepingTheReadingPosition) {
    QByteArray text = long_document();
    // The code block brings highlight colours into the document, so the comparison of the HTML at
    // the end covers them too.
    text += "```cpp\nint x = 1;\n```\n";
    const QString path = write("long.md", text);
    auto window = make_window(true);
    window->load_file(path);
    QScrollBar* bar = scroll_bar(*window);
    bar->setValue(bar->maximum() / 2);
    const int reading = bar->value();
    // Laid out where it is read, as a paint would, so the text at the top is known for sure.
    folvane::lay_out_down_to(*window->viewer->document(),
                             reading + window->viewer->viewport()->height());
    // Both the character at the top of the view and its height on screen are kept. An unchanged
    // scroll value alone would miss text above it growing or shrinking when recoloured.
    const int first_shown = folvane::first_position_on_line(*window->viewer, 0);
    const int shown_at = rect_in_viewport(*window, first_shown).top();
    const QString light_page = window->viewer->document()->toHtml();
    // Were the file read again, the page would show this.
    write("long.md", "# Replaced\n");

    QApplication::setPalette(dark_palette());
    QCoreApplication::processEvents();  // a desktop's switch comes as an event
    QWidget& viewport = *window->viewer->viewport();
    EXPECT_EQ(viewport.grab().toImage().pixelColor(5, 5), DARK_PAGE);
    EXPECT_EQ(bar->value(), reading);
    EXPECT_EQ(rect_in_viewport(*window, first_shown).top(), shown_at) << "the text stays put";
    EXPECT_EQ(
        window->findChild<QWidget*>(QStringLiteral("appBar"))->grab().toImage().pixelColor(5, 5),
        DARK_CODE_BOX);

    QApplication::setPalette(light_palette);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewport.grab().toImage().pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(bar->value(), reading);
    // The HTML carries the colours written into the text, so a light colour that came back
    // slightly different after the trip through dark would show here. So would the replaced file,
    // had it been loaded.
    EXPECT_EQ(window->viewer->document()->toHtml(), light_page)
        << "every light colour back as it was, and the same text";
    EXPECT_TRUE(desktop.critical.isEmpty());
}

// The settings menu's "Page Theme" entries, checked as stored; a pick applies at once and is
// stored without touching the other keys.
TEST_F(PageThemeTest, ChoiceIsReadFromTheStoreAndEachPickIsStoredAndShown) {
    // `stored` is raw JSON, so the inner quotes matter: `"light"` is a string, while `true` is a
    // boolean. A missing key, an unknown word and a wrong type are expected to fall back to Follow
    // Desktop, which is light here.
    const struct {
        const char* name;
        const char* stored;  // JSON text of page_theme, or nothing
        const char* checked;
        bool dark;  // on a light desktop
    } rows[] = {
        {"missing", nullptr, "Follow Desktop", false},
        {"light", "\"light\"", "Light", false},
        {"dark", "\"dark\"", "Dark", true},
        {"unknown word", "\"sepia\"", "Follow Desktop", false},
        {"wrong type", "true", "Follow Desktop", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile settings(config_home.filePath("Folvane/settings.json"));
        // Opening a QFile for writing creates the file but not its folder.
        QDir().mkpath(QFileInfo(settings).absolutePath());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The "dark" row writes `{"reopen_on_startup": false, "page_theme": "dark"}`; the
        // "missing" row writes just the first key.
        settings.write(QByteArray("{\"reopen_on_startup\": false") +
                       (row.stored ? QByteArray(", \"page_theme\": ") + row.stored : "") + "}");
        // Closed before the window is made, so the text is flushed to disk by the time the
        // settings are read.
        settings.close();

        auto window = make_window(true);
        QMenu* menu = nullptr;
        for (QAction* action : app_bar_buttons(*window).last()->menu()->actions())
            if (action->text() == QStringLiteral("Page Theme")) menu = action->menu();
        ASSERT_NE(menu, nullptr);
        QStringList entries;
        QString checked;
        for (QAction* action : menu->actions()) {
            entries << action->text();
            if (action->isChecked()) checked = action->text();
        }
        EXPECT_EQ(entries, (QStringList{"Follow Desktop", "Light", "Dark"}));
        EXPECT_EQ(checked, QString::fromLatin1(row.checked));
        const QColor ground = window->viewer->viewport()->grab().toImage().pixelColor(5, 5);
        EXPECT_EQ(ground, row.dark ? DARK_PAGE : QColor(Qt::white));

        // Picks the theme opposite to the one shown, so the page has to change: Light (1) on the
        // dark row, Dark (2) on the others. The indexes rely on the order of entries checked
        // above.
        menu->actions().at(row.dark ? 1 : 2)->trigger();
        // No events are processed in between, so the pick must recolour the page before `trigger`
        // returns.
        EXPECT_EQ(window->viewer->viewport()->grab().toImage().pixelColor(5, 5),
                  row.dark ? QColor(Qt::white) : DARK_PAGE);
        EXPECT_EQ(folvane::config::get_page_theme(), row.dark ? "light" : "dark");
        EXPECT_FALSE(folvane::config::get_reopen_on_startup()) << "the other key kept";
    }
}

}  // namespace
