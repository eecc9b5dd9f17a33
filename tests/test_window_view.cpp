// The view the reader left comes back in the next window: zoom, the Contents pane and the
// window's place, unless what is stored no longer fits.

#include <gtest/gtest.h>

#include <QFont>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>

#include "contents_pane.h"
#include "window_test_support.h"
#include "window_view.h"

namespace {

using folvane::MainWindow;
using folvane::config::WindowView;
using namespace folvane::window_view;
using namespace window_test;

QSplitter* splitter_of(const MainWindow& window) {
    // Gives the first QSplitter found among the window's children, or null if there is none. Index
    // 0 of its sizes is the width of the Contents pane, which the tests below set and read back.
    return window.findChild<QSplitter*>();
}

// Emits the shortcut's signal instead of sending key events, so it works whether or not the window
// is active. Stops at the first shortcut that has the key. An unknown key is recorded as a
// failure, but the test goes on.
void press(MainWindow& window, const QKeySequence& key) {
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        if (shortcut->keys().contains(key)) {
            emit shortcut->activated();
            return;
        }
    }
    ADD_FAILURE() << "no shortcut " << key.toString().toStdString();
}

class WindowViewTest : public WindowTest {
protected:
    static double page_points(const MainWindow& window) {
        return window.viewer->font().pointSizeF();
    }
};

TEST_F(WindowViewTest, TheNextWindowComesBackAsTheLastWasLeft) {
    double default_points = 0;
    QRect left_at;
    {
        // The inner block destroys this window before the second one is built, and a window reads
        // the stored view while it is built.
        auto first = make_window(true);
        default_points = page_points(*first);
        for (int i = 0; i < 3; ++i) press(*first, QKeySequence(Qt::CTRL | Qt::Key_Equal));
        const QRect available = first->screen()->availableGeometry();
        // Counted from the corner of the available area, so the place is on the screen even where
        // a panel or another monitor shifts that corner away from 0, 0.
        left_at = QRect(available.topLeft() + QPoint(40, 50), QSize(700, 500));
        first->setGeometry(left_at);
        splitter_of(*first)->setSizes({333, 367});
        // Runs the event loop for a moment, so pending resize and layout events are handled before
        // the window closes.
        QTest::qWait(10);
        first->close();
    }
    auto second = make_window(true);
    EXPECT_EQ(page_points(*second), default_points + 3.0) << "zoom";
    EXPECT_EQ(second->geometry(), left_at);
    EXPECT_EQ(splitter_of(*second)->sizes().value(0), 333) << "Contents width";

    // Hidden: the next window starts with the pane hidden and shows it at its width again.
    press(*second, folvane::CONTENTS_TOGGLE_KEY);
    second->close();
    second.reset();
    auto third = make_window(true);
    // QSplitter reports 0 for a hidden pane, so the 333 expected after the next toggle can't be
    // read from the sizes of this splitter while the pane is hidden.
    EXPECT_EQ(splitter_of(*third)->sizes().value(0), 0) << "the pane stays hidden";
    press(*third, folvane::CONTENTS_TOGGLE_KEY);
    EXPECT_EQ(splitter_of(*third)->sizes().value(0), 333) << "and comes back at its width";

    // Maximised: the next window opens maximised, and back at the same place when restored.
    third->showMaximized();
    QTest::qWait(10);
    third->close();
    third.reset();
    // Not shown, so the state and the normal geometry checked here are those the window was given
    // while it was built.
    auto fourth = make_window();
    EXPECT_TRUE(fourth->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(fourth->normalGeometry(), left_at);
}

TEST_F(WindowViewTest, ValuesThatNoLongerFitGiveTheDefaults) {
    // With no settings file written yet, this window supplies the defaults to compare with, so the
    // test needs no numbers for font or window size.
    auto fresh = make_window(true);
    const double default_points = page_points(*fresh);
    const QSize default_size = fresh->size();
    fresh.reset();

    const struct {
        const char* name;
        // Only the inside of a JSON object; the loop adds the braces. Keys a row leaves out are
        // absent from the file.
        const char* stored;  // keys of settings.json
    } rows[] = {
        {"zoom beyond the largest", "\"zoom\": 1000"},
        {"zoom below the smallest", "\"zoom\": -1000"},
        {"Contents far too narrow", "\"contents_width\": 5"},
        {"Contents far too wide", "\"contents_width\": 50000"},
        {"the window off every screen",
         "\"window_x\": -30000, \"window_y\": 40, \"window_width\": 700, \"window_height\": 500"},
        {"the window too small",
         "\"window_x\": 10, \"window_y\": 40, \"window_width\": 20, \"window_height\": 10"},
        {"part of the place missing", "\"window_x\": 10, \"window_width\": 700"},
        {"wrong types", "\"zoom\": \"large\", \"contents_shown\": \"no\", \"window_maximized\": 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile settings(config_home.filePath("Folvane/settings.json"));
        QDir().mkpath(QFileInfo(settings).absolutePath());
        // Truncate drops whatever the file held before, so keys from an earlier row can't leak
        // into this one.
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QByteArray("{") + row.stored + "}");
        // Closing flushes QFile's buffer; the window built next reads the file.
        settings.close();

        auto window = make_window(true);
        // All four checks run for each row, so a bad zoom, for example, must not disturb the pane
        // or the window size either.
        EXPECT_EQ(page_points(*window), default_points);
        EXPECT_EQ(splitter_of(*window)->sizes().value(0), DEFAULT_CONTENTS_WIDTH);
        EXPECT_EQ(window->size(), default_size);
        EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
    }
}

TEST(WindowGeometry, IsKeptOnlyWhereAScreenShowsItsTopEdge) {
    // A screen on the left of the primary one, as a second monitor is often placed.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(-1280, 0, 1280, 984)};
    const auto view = [](int x, int y, int width, int height) {
        WindowView stored;
        stored.x = x;
        stored.y = y;
        stored.width = width;
        stored.height = height;
        return stored;
    };
    // The left screen covers x from -1280 to -1. At x = -500 a window 1000 wide has 500 pixels on
    // each screen and is kept; at x = 1850 only 70 of its 1000 pixels are left before the primary
    // screen ends at 1920, and it is refused.
    const struct {
        const char* name;
        WindowView stored;
        bool kept;
    } rows[] = {
        {"on the primary screen", view(100, 80, 1000, 700), true},
        {"on the left screen", view(-1200, 80, 1000, 700), true},
        {"across both", view(-500, 80, 1000, 700), true},
        {"mostly off the right edge", view(1850, 80, 1000, 700), false},
        {"above every screen", view(100, -900, 1000, 700), false},
        {"below every screen", view(100, 1100, 1000, 700), false},
        {"where a disconnected screen was", view(2500, 80, 1000, 700), false},
        {"larger than any screen", view(0, 0, 4000, 700), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QRect> kept = window_geometry(row.stored, screens);
        EXPECT_EQ(kept.has_value(), row.kept);
        if (kept) {
            // The size is written out because each row expected to be kept is 1000 by 700; a kept
            // row of another size would fail here.
            EXPECT_EQ(*kept, QRect(*row.stored.x, *row.stored.y, 1000, 700));
        }
    }
}

}  // namespace
