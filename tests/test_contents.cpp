// The Contents pane from the keyboard, following the reader, tooltips of cut-off titles, and
// hiding and showing the pane.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHelpEvent>
#include <QSplitter>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "contents_pane.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace window_test;

// The helpers are static and take the window as an argument; each test owns its window and the
// fixture keeps none.
class ContentsTest : public WindowTest {
protected:
    // Walks the whole tree and compares the first column. The first match wins if titles repeat,
    // and the result is null if there is none, which most callers do not check, so they must pass
    // a title that exists.
    static QTreeWidgetItem* row(const MainWindow& window, const QString& title) {
        for (QTreeWidgetItemIterator it(window.toc_tree); *it; ++it)
            if ((*it)->text(0) == title) return *it;
        return nullptr;
    }

    // Gives an empty string when no row is current, so tests can compare titles without a null
    // check.
    static QString current_title(const MainWindow& window) {
        const QTreeWidgetItem* item = window.toc_tree->currentItem();
        return item != nullptr ? item->text(0) : QString();
    }

    static QSplitter* splitter(const MainWindow& window) { return window.findChild<QSplitter*>(); }

    // The pane is the splitter's first widget. Qt reports size 0 for a hidden or collapsed widget,
    // so 0 means the pane cannot be seen, whichever way it was closed.
    static int pane_width(const MainWindow& window) { return splitter(window)->sizes().value(0); }

    // The top of the heading's line, in page pixels.
    static int heading_top(const MainWindow& window, const QString& anchor) {
        // The rectangle is relative to the viewport and moves as the page scrolls; adding the
        // scroll value cancels that. A heading seen at 100 with the bar at 500 is at 600, and
        // still is after scrolling to 550, where it is seen at 50.
        const int position = anchor_position(*window.viewer->document(), anchor);
        return rect_in_viewport(window, position).top() + scroll_bar(window)->value();
    }

    // A long section, then short ones that end the page before their headings can reach the top.
    static QByteArray document_with_short_sections_at_the_end() {
        // The links at the top lead to two of the five short headings. Tiny has no text of its
        // own, as the next heading follows it directly.
        return "[to Tiny](#tiny) [to End B](#end-b)\n\n" + long_document(2, 150) +
               "# Tiny\n\n## Right after\n\nA line.\n\n# End A\n\nA line.\n\n# End B\n\nA "
               "line.\n\n# End C\n\nThe last line.\n";
    }

    std::unique_ptr<MainWindow> window_with_long_document() {
        auto window = make_active_window();
        window->load_file(write("long.md", long_document(6, 150)));
        // Lets work queued by the load run before a caller reads scroll positions or rows.
        QCoreApplication::processEvents();
        return window;
    }
};

TEST_F(ContentsTest, TheWindowStartsWithThePageFocusedSoKeysScrollIt) {
    auto window = window_with_long_document();
    // keyClick delivers to the widget it is given, focused or not, so the focus needs a check of
    // its own.
    EXPECT_EQ(QApplication::focusWidget(), window->viewer);
    QTest::keyClick(window->viewer, Qt::Key_PageDown);
    const int after_page_down = scroll_bar(*window)->value();
    EXPECT_GT(after_page_down, 0);
    QTest::keyClick(window->viewer, Qt::Key_Down);
    EXPECT_GT(scroll_bar(*window)->value(), after_page_down);
}

TEST_F(ContentsTest, ChoosingARowFromTheKeyboardScrollsThePageToItsHeading) {
    struct Case {
        const char* name;
        const char* start_row;
        Qt::Key key;
        const char* anchor;
    };
    // Down and Up act on the neighbouring row, so the expected anchor differs from the start row.
    // Return and Space act on the row that is already current.
    const Case cases[] = {
        {"Down moves to the next heading", "Section 2", Qt::Key_Down, "section-3"},
        {"Up moves to the previous heading", "Section 4", Qt::Key_Up, "section-3"},
        {"Return", "Section 5", Qt::Key_Return, "section-5"},
        {"Space", "Section 2", Qt::Key_Space, "section-2"},
    };
    auto window = window_with_long_document();
    for (const Case& row_case : cases) {
        SCOPED_TRACE(row_case.name);
        // Back to the top for each case. The first two both end at section-3, so without this the
        // second could pass on the position left by the first.
        scroll_bar(*window)->setValue(0);
        window->toc_tree->setFocus();
        window->toc_tree->setCurrentItem(row(*window, row_case.start_row));
        QTest::keyClick(window->toc_tree, row_case.key);
        QCoreApplication::processEvents();
        EXPECT_TRUE(anchor_scrolled_into_view(*window, row_case.anchor));
        // Rows keep their heading's anchor in UserRole. Scrolling also moves the current row, so
        // this checks that the chosen one is still current afterwards.
        EXPECT_EQ(window->toc_tree->currentItem()->data(0, Qt::UserRole).toString(),
                  row_case.anchor);
    }
}

TEST_F(ContentsTest, TabMovesFromThePageToTheContentsAndShiftTabBack) {
    auto window = window_with_long_document();
    ASSERT_TRUE(window->viewer->hasFocus());
    QTest::keyClick(window->viewer, Qt::Key_Tab);
    EXPECT_TRUE(window->toc_tree->hasFocus());
    // Qt reports Shift+Tab as a key of its own, Key_Backtab.
    QTest::keyClick(window->toc_tree, Qt::Key_Backtab);
    EXPECT_TRUE(window->viewer->hasFocus());
}

TEST_F(ContentsTest, TheRowOfTheSectionBeingReadFollowsTheScrollWithoutMovingThePage) {
    auto window = window_with_long_document();
    window->resize(1200, 300);  // a Contents list taller than its pane
    QCoreApplication::processEvents();
    // Not in page order: the page goes down, back up and down again, so the row has to follow in
    // both directions.
    for (const int section : {4, 2, 6}) {
        SCOPED_TRACE(section);
        const QString anchor = QStringLiteral("section-%1").arg(section);
        // A little past the heading, as reading it would leave the view.
        const int target =
            std::min(heading_top(*window, anchor) + 40, scroll_bar(*window)->maximum());
        // The target was capped at the maximum because setValue clamps there, and the comparison
        // at the end of the loop would then fail for a heading near the page's end.
        scroll_bar(*window)->setValue(target);
        QCoreApplication::processEvents();
        EXPECT_EQ(current_title(*window), QStringLiteral("Section %1").arg(section));
        EXPECT_TRUE(window->toc_tree->currentItem()->isSelected());
        // Being current is not enough: the list must also have scrolled so that the whole row is
        // inside its viewport.
        EXPECT_TRUE(window->toc_tree->viewport()->rect().contains(
            window->toc_tree->visualItemRect(window->toc_tree->currentItem())));
        // A row made current by following must not act like a chosen one, which would pull the
        // page back to the heading, some 40 pixels above the target.
        EXPECT_EQ(scroll_bar(*window)->value(), target);
    }
    scroll_bar(*window)->setValue(0);  // above the first heading's section? it starts the page
    QCoreApplication::processEvents();
    EXPECT_EQ(current_title(*window), "Section 1");
}

TEST_F(ContentsTest, OnALargePageTheRowFollowsWhileQtIsStillLayingThePageOut) {
    auto window = make_active_window();
    // Big enough that Qt lays it out in steps between events, not at once.
    window->load_file(
        write("large.md", long_document(1, 100) + "# Section 2\n\n" +
                              QByteArray("Words of section two.\n\n").repeated(60000)));
    QCoreApplication::processEvents();
    const QTextDocument& page = *window->viewer->document();
    // A block that has not been laid out yet has no lines. Layout runs from the top down, so the
    // last block having lines means that it is finished.
    const auto last_laid_out = [&page] { return page.lastBlock().layout()->lineCount() > 0; };
    EXPECT_EQ(current_title(*window), "Section 1");
    // Below the first screen, as soon as the scroll bar reaches there.
    const int target = heading_top(*window, "section-2") + 40;
    // The scroll range grows as the layout proceeds. The loop waits about a millisecond per round
    // and gives up after 100, so a stuck layout fails the test and does not hang it.
    for (int step = 0; step < 100 && scroll_bar(*window)->maximum() < target; ++step)
        QTest::qWait(1);
    scroll_bar(*window)->setValue(target);
    QCoreApplication::processEvents();
    EXPECT_EQ(current_title(*window), "Section 2");
    // Without this the test could pass on a page already laid out, which is the ordinary case. If
    // it fails, the document may have become too small for the machine.
    EXPECT_FALSE(last_laid_out());
}

TEST_F(ContentsTest, ATableAtTheTopOfThePageIsNoSectionYet) {
    auto window = make_active_window();
    // With a table before the first heading, the top of the page belongs to no section, and no row
    // should be current until the reader gets to one.
    window->load_file(write("table-first.md",
                            "| key | value |\n|---|---|\n| a | b |\n\n" + long_document(3, 150)));
    QCoreApplication::processEvents();
    EXPECT_EQ(current_title(*window), QString());  // not the last heading
    scroll_bar(*window)->setValue(heading_top(*window, "section-2") + 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(current_title(*window), "Section 2");
}

TEST_F(ContentsTest, AChosenRowStaysCurrentWhereItsHeadingCannotReachTheTop) {
    auto window = make_active_window();
    // The last heading is followed by one line: the page ends before it reaches the top.
    window->load_file(write("short-end.md", long_document(2, 150) + "# Last\n\nOne line.\n"));
    QCoreApplication::processEvents();
    QTreeWidgetItem* last = row(*window, "Last");
    ASSERT_NE(last, nullptr);
    QTest::mouseClick(window->toc_tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      window->toc_tree->visualItemRect(last).center());
    QCoreApplication::processEvents();
    // Confirms the situation under test: the page is at its very end and can bring the heading no
    // higher.
    ASSERT_EQ(scroll_bar(*window)->value(), scroll_bar(*window)->maximum());
    EXPECT_EQ(current_title(*window), "Last");

    scroll_bar(*window)->setValue(0);  // the reader moves on: the row follows again
    QCoreApplication::processEvents();
    EXPECT_EQ(current_title(*window), "Section 1");
}

TEST_F(ContentsTest, TheRowFollowsToTheLastHeadingAtTheBottomOfThePage) {
    auto window = make_active_window();
    window->load_file(write("short-end.md", document_with_short_sections_at_the_end()));
    (void)window->viewer->document()->documentLayout()->documentSize();
    // The documentSize call makes Qt finish the layout; the events then let the scroll bar settle,
    // so the maximum read below is final.
    QCoreApplication::processEvents();
    QScrollBar* bar = scroll_bar(*window);
    const int height = window->viewer->viewport()->height();
    // The walk starts one viewport height above the end, so this keeps its first position well
    // away from the top of the page.
    ASSERT_GT(bar->maximum(), 2 * height);

    // Down through the last screen: the short sections become current in page order, the last
    // one at the very end.
    QStringList seen;
    // Steps of 4 pixels are much smaller than a line, so no short section is skipped. The loop can
    // stop up to 3 pixels before the maximum, which is why the bar is set to it afterwards.
    for (int value = bar->maximum() - height; value <= bar->maximum(); value += 4) {
        bar->setValue(value);
        QCoreApplication::processEvents();
        // Only changes are recorded, so a row that flickered back to an earlier section would show
        // up as an extra entry.
        if (seen.isEmpty() || seen.back() != current_title(*window)) seen << current_title(*window);
    }
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(current_title(*window), "End C");
    const QStringList in_page_order = {"Section 2", "Tiny",  "Right after",
                                       "End A",     "End B", "End C"};
    // The list is not extended after the loop, so End C has to become current during the walk
    // itself.
    EXPECT_EQ(seen, in_page_order) << seen.join(", ").toStdString();

    // Away from the end the reading line is near the top again.
    bar->setValue(heading_top(*window, "section-2") + 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(current_title(*window), "Section 2");
}

TEST_F(ContentsTest, AnInPageLinkMakesItsTargetHeadingCurrent) {
    auto window = make_active_window();
    window->load_file(write("short-end.md", document_with_short_sections_at_the_end()));
    QCoreApplication::processEvents();
    const struct {
        const char* name;
        const char* href;
        const char* title;
    } rows[] = {
        // Another heading follows within the reading line's reach.
        {"a section of no text of its own", "#tiny", "Tiny"},
        // The page ends before the heading can come near the top.
        {"a short section near the end", "#end-b", "End B"},
    };
    for (const auto& row : rows) {
        // Starting from the top makes the later check for a value above 0 prove that the link
        // moved the page.
        scroll_bar(*window)->setValue(0);
        QCoreApplication::processEvents();
        // Sends the viewer's signal directly, so the test does not depend on where the link is
        // drawn.
        emit window->viewer->anchorClicked(QUrl(QString::fromUtf8(row.href)));
        QCoreApplication::processEvents();
        EXPECT_GT(scroll_bar(*window)->value(), 0) << row.name;
        EXPECT_EQ(current_title(*window), QString::fromUtf8(row.title)) << row.name;
    }
}

TEST_F(ContentsTest, OnlyATitleTheColumnCutsOffShowsWholeAsATooltip) {
    const QString long_title =
        QStringLiteral("A heading whose title runs on far beyond what the pane can show");
    auto window = make_active_window();
    window->load_file(write("titles.md", "# Short\n\n# " + long_title.toUtf8() + "\n"));
    QCoreApplication::processEvents();
    // Sends the event Qt would send after a hover, without the wait. The item's rectangle is in
    // viewport coordinates, so the event goes to the viewport and not to the tree.
    const auto tooltip_over = [&](const QString& title) {
        const QRect rect = window->toc_tree->visualItemRect(row(*window, title));
        QWidget* viewport = window->toc_tree->viewport();
        QHelpEvent help(QEvent::ToolTip, rect.center(), viewport->mapToGlobal(rect.center()));
        QCoreApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short title goes first, while no tooltip is up; after the long one, a tooltip still
    // showing could be mistaken for its own.
    EXPECT_EQ(tooltip_over("Short"), QString());
    EXPECT_EQ(tooltip_over(long_title), long_title);
}

TEST_F(ContentsTest, TheShortcutHidesAndShowsThePaneAtItsWidth) {
    auto window = window_with_long_document();
    const int width = pane_width(*window);
    ASSERT_GT(width, 0);
    // Puts the focus inside the pane that is about to be hidden, so that hiding has to hand it
    // over.
    window->toc_tree->setFocus();

    QTest::keySequence(window.get(), folvane::CONTENTS_TOGGLE_KEY);
    EXPECT_EQ(pane_width(*window), 0);
    EXPECT_TRUE(window->viewer->hasFocus());  // not left in a pane no one sees
    QTest::keySequence(window.get(), folvane::CONTENTS_TOGGLE_KEY);
    EXPECT_EQ(pane_width(*window), width);

    // Dragged shut with the mouse, it comes back at the width it had before.
    QSplitterHandle* handle = splitter(*window)->handle(1);
    // Mouse positions are relative to the handle, so a negative x lies over the pane.
    const QPoint grip(0, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    // Drags in steps to beyond the pane's left edge. With a width of 240 the moves run from -40 to
    // -240 and the release is at -260.
    for (int x = -40; x >= -width - 20; x -= 40) QTest::mouseMove(handle, QPoint(x, grip.y()));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(-width - 20, grip.y()));
    // The pane must really be shut by the drag, or the shortcut below would hide it and not bring
    // it back.
    ASSERT_EQ(pane_width(*window), 0);
    QTest::keySequence(window.get(), folvane::CONTENTS_TOGGLE_KEY);
    // The full earlier width is expected, not one of the narrower widths passed during the drag.
    EXPECT_EQ(pane_width(*window), width);
}

}  // namespace
