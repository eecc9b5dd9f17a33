/*
 * Drives zooming and paging with key and wheel events and reads the result from the viewer's font,
 * its scroll bar and the laid-out text. Each test writes its own documents, loads them into a
 * window and measures a starting state, so the expected values are relative to the font and
 * viewport of the machine. The shortcut test needs an active window, while the wheel and paging
 * tests make do with a shown one.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QWheelEvent>

#include "window_test_support.h"

namespace {

using namespace window_test;

// --- Zoom ----------------------------------------------------------------------------------

TEST_F(NavigationTest, ZoomScalesThePageTextOnlyAndOutlivesADocumentSwitch) {
    const QString first = write("first.md", "# Heading\n\nBody text.\n");
    const QString second = write("second.md", "# Another heading\n\nMore text.\n");
    auto window = make_active_window();
    window->load_file(first);
    const auto page_size = [&] { return window->viewer->font().pointSizeF(); };
    // Measures the first block, which is the heading in both documents, as the layout has it now;
    // each call therefore sees the current zoom.
    const auto heading_height = [&] {
        QTextDocument* document = window->viewer->document();
        return document->documentLayout()->blockBoundingRect(document->firstBlock()).height();
    };
    const double base = page_size();
    const double base_heading = heading_height();
    const QFont app_title_font = window->title_label->font();
    const QFont contents_font = window->toc_tree->font();
    // Takes the platform's first binding for zooming in, and Ctrl with Plus where the platform
    // lists none.
    const QKeySequence zoom_in = QKeySequence::keyBindings(QKeySequence::ZoomIn)
                                     .value(0, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    const QKeySequence zoom_out = QKeySequence::keyBindings(QKeySequence::ZoomOut)
                                      .value(0, QKeySequence(Qt::CTRL | Qt::Key_Minus));

    QTest::keySequence(window->viewer, zoom_in);
    QTest::keySequence(window->viewer, zoom_in);
    // The third step is sent to the Contents tree, so zooming must also work when the key goes to
    // a widget other than the page.
    QTest::keyClick(window->toc_tree, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(page_size(), base + 3);
    // The bound is one step short of the real zoom to leave room for rounding in the layout. With
    // a base of 12 points the heading must grow by more than 14/12, about 1.17, where exact
    // scaling gives 15/12, or 1.25.
    EXPECT_GT(heading_height(), base_heading * (base + 2) / base) << "headings scale too";
    EXPECT_EQ(window->title_label->font(), app_title_font);
    EXPECT_EQ(window->toc_tree->font(), contents_font);

    window->load_file(second);
    EXPECT_DOUBLE_EQ(page_size(), base + 3) << "kept for the next document";
    EXPECT_GT(heading_height(), base_heading * (base + 2) / base);

    QTest::keySequence(window->viewer, zoom_out);
    EXPECT_DOUBLE_EQ(page_size(), base + 2);
    QTest::keyClick(window->viewer, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(page_size(), base);
    // The base height was measured in the first document, yet it holds for the second because both
    // begin with a one-line heading of the same level.
    EXPECT_DOUBLE_EQ(heading_height(), base_heading);
    QTest::keySequence(window->viewer, zoom_out);
    EXPECT_DOUBLE_EQ(page_size(), base - 1);

    // Zooming out stops at a readable size instead of making the text vanish.
    for (int i = 0; i < 50; ++i) QTest::keySequence(window->viewer, zoom_out);
    // One step below the base plus fifty more would give base - 51 without a lower limit, which is
    // negative for ordinary font sizes.
    EXPECT_GT(page_size(), 0);
    const double smallest = page_size();
    QTest::keySequence(window->viewer, zoom_out);
    EXPECT_DOUBLE_EQ(page_size(), smallest);
    QTest::keyClick(window->viewer, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(page_size(), base);
}

TEST_F(NavigationTest, CtrlWheelOverThePageZoomsAndAPlainWheelScrolls) {
    auto window = make_window(true);
    window->load_file(write("long.md", long_document(2, 300)));
    const double base = window->viewer->font().pointSizeF();
    QWidget* page = window->viewer->viewport();
    // Sends the event straight to the viewport, at its middle. Only the angle delta is filled in,
    // where 120 is one notch of a common wheel, so 240 means two zoom steps. sendEvent returns
    // after delivery, so the checks can follow at once.
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(page->width() / 2.0, page->height() / 2.0);
        QWheelEvent event(at, page->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page, &event);
    };

    wheel(240, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), base + 2);
    EXPECT_EQ(scroll_bar(*window)->value(), 0);
    wheel(-120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), base + 1);

    // Downwards, because the page is still at its top and a turn upwards could not move it.
    wheel(-120, Qt::NoModifier);
    EXPECT_GT(scroll_bar(*window)->value(), 0);
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), base + 1);
}

TEST_F(NavigationTest, PageKeysKeepALineOfThePreviousScreenInView) {
    // Each line holds words of its own, so the line at an edge of the view is found by them.
    // Page text is laid out taller than the viewer's font says, and table rows taller still.
    const auto word = [](int i) { return QByteArray("w") + QByteArray::number(10000 + i); };
    QByteArray code = "```\n";
    for (int i = 0; i < 1500; ++i) code += word(i) + "\n";
    code += "```\n";
    QByteArray prose;
    // A blank line after each 60 words makes 50 paragraphs. They wrap, so several words share a
    // line here, unlike in the code block.
    for (int i = 0; i < 3000; ++i) prose += word(i) + (i % 60 == 59 ? "\n\n" : " ");
    QByteArray table = "| Area | Team |\n| --- | --- |\n";
    for (int i = 0; i < 400; ++i) table += "| " + word(i) + " | @team |\n";
    const struct {
        const char* name;
        const QByteArray& text;
    } pages[] = {{"code lines", code}, {"paragraphs", prose}, {"table rows", table}};

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // 1 for down and -1 for up; multiplying by it makes a step in the expected direction
        // positive.
        int direction;
    } rows[] = {
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, 1},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, -1},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, -1},
    };
    auto window = make_window(true);
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        window->load_file(write("page.md", page.text));
        QScrollBar* bar = scroll_bar(*window);
        const int height = window->viewer->viewport()->height();
        // Starting near the middle, this leaves about two screens or more either way, so the end
        // of the page doesn't cut a step short.
        ASSERT_GT(bar->maximum(), 4 * height);
        std::vector<int> words;
        const QString shown = window->viewer->document()->toPlainText();
        // Finds the start of each numbered word: no other text in the three pages contains a w.
        // The offsets then serve as cursor positions in the document.
        for (qsizetype at = shown.indexOf(u'w'); at >= 0; at = shown.indexOf(u'w', at + 1))
            words.push_back(static_cast<int>(at));
        // Several starts, so that the edge falls on different parts of a line.
        for (int start = bar->maximum() / 2; start < bar->maximum() / 2 + 60; start += 7) {
            for (const auto& row : rows) {
                // Puts the page back for each key, so no step builds on the one before.
                bar->setValue(start);
                // The last line in view going down, the first going up, whole or cut by the
                // edge: it must be wholly in view after the step.
                int kept = -1;
                for (const int position : words) {
                    const QRect line = rect_in_viewport(*window, position);
                    if (row.direction > 0 ? line.top() < height : line.bottom() > 0) {
                        // Words come in document order. Going down, each match replaces the last,
                        // leaving the lowest line whose top is in view; going up, the first match
                        // stays. In a view 600 high, a line from 580 to 604 still counts going
                        // down.
                        if (row.direction > 0 || kept < 0) kept = position;
                    }
                    if (line.top() >= height) break;
                }
                ASSERT_GE(kept, 0);
                QTest::keyClick(window->viewer, row.key, row.modifiers);
                const int moved = (bar->value() - start) * row.direction;
                // Without this, a key that barely scrolls would pass the checks on the kept line.
                EXPECT_GT(moved, height * 3 / 4) << row.name << " from " << start;
                // Measured again, since viewport coordinates shift with the scroll. A line at 580
                // ends up at 10 after a step of 570 and passes; a step of 590 would put its top at
                // -10 and fail.
                const QRect line = rect_in_viewport(*window, kept);
                EXPECT_GE(line.top(), 0)
                    << row.name << " from " << start << " moved " << moved << " of " << height;
                EXPECT_LE(line.bottom(), height)
                    << row.name << " from " << start << " moved " << moved << " of " << height;
            }
        }
    }
}

}  // namespace
