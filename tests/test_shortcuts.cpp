// Shortcuts in sight: the page menu shows each command's key, the "Keyboard Shortcuts" box
// lists them all, every listed key is bound, Tab walks the window with a visible ring, F11 and
// Ctrl+R work.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>

#include "keyboard_focus.h"
#include "shortcut_list.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace folvane::shortcut_list;
using namespace window_test;

// Looks in the two places where a key can be bound: QShortcut objects at any depth below the
// window, and actions added to the window itself. An action that belongs only to a menu or a child
// widget does not count.
bool bound(const MainWindow& window, const QKeySequence& key) {
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>())
        if (shortcut->keys().contains(key)) return true;
    for (const QAction* action : window.actions())
        if (action->shortcuts().contains(key)) return true;
    return false;
}

// Sends the event to the viewport, as a right click there would, and returns the popup open
// afterwards, or null. This relies on the handler showing the menu without waiting: a blocking
// exec would not return here until the menu had closed.
QMenu* open_page_menu(MainWindow& window) {
    QWidget* viewport = window.viewer->viewport();
    const QPoint at(40, 40);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

using ShortcutsTest = WindowTest;

TEST_F(ShortcutsTest, EveryListedKeyIsBoundAndNoneTwice) {
    auto window = make_window();
    // Spans all commands, so a key shared by two of them is caught as well as one listed twice in
    // the same command.
    QList<QKeySequence> seen;
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name.toStdString());
        // A command without keys would otherwise pass, because the loop below would have nothing
        // to check.
        ASSERT_FALSE(command.keys.isEmpty());
        for (const QKeySequence& key : command.keys) {
            EXPECT_TRUE(bound(*window, key)) << key.toString().toStdString();
            EXPECT_FALSE(seen.contains(key)) << key.toString().toStdString() << " twice";
            seen << key;
        }
    }
    // The loop above accepts whatever the list holds, even an empty list, so these keys are named
    // to make sure that they are in it.
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_F11), QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5),
          QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_F3),
          QKeySequence(Qt::SHIFT | Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_G),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)})
        EXPECT_TRUE(seen.contains(key)) << key.toString().toStdString();
}

TEST_F(ShortcutsTest, PageMenuEntriesShowTheirKeysAndDoWhatTheKeyDoes) {
    auto window = make_active_window();
    // Loading second.md after this one leaves first.md in the history, which the Back entry needs
    // further down.
    window->load_file(write("first.md", "# First\n\n[next](second.md)\n"));
    write("second.md", "# Second\n");
    window->load_file(documents.filePath("second.md"));

    QMenu* menu = open_page_menu(*window);
    ASSERT_NE(menu, nullptr);
    QStringList shown;
    // In a menu entry a tab separates the name from the key shown beside it, so this collects only
    // the entries that show a key.
    for (const QAction* action : menu->actions())
        if (action->text().contains('\t')) shown << action->text();
    menu->close();
    // Gives the menu text of the command with this name. An unknown name gives an empty string,
    // which can't be in `shown`, since the texts there all hold a tab.
    const auto text_of = [](const char* name) {
        for (const Command& command : commands())
            if (command.name == QString::fromUtf8(name)) return menu_text(command);
        return QString();
    };
    for (const char* name :
         {"Reload", "Back", "Forward", "Zoom In", "Zoom Out", "Actual Size",
          "Show or Hide Contents", "Full Screen", "Print\u2026", "Export as PDF\u2026"})
        EXPECT_TRUE(shown.contains(text_of(name))) << name;
    EXPECT_TRUE(
        shown.contains(QStringLiteral("Print\u2026\t") +
                       QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText)));

    // Opens a new menu for each choice, so the entries reflect the window's state at that moment.
    // If no entry has the text, nothing is triggered and the check after the call fails.
    const auto choose = [&](const char* name) {
        QMenu* opened = open_page_menu(*window);
        ASSERT_NE(opened, nullptr);
        for (QAction* action : opened->actions())
            if (action->text() == text_of(name)) action->trigger();
        opened->close();
    };
    choose("Back");
    EXPECT_EQ(window->title_label->text(), QStringLiteral("first.md"));
    const double points = window->viewer->font().pointSizeF();
    choose("Zoom In");
    EXPECT_GT(window->viewer->font().pointSizeF(), points);
    choose("Full Screen");
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);

    // The keys themselves: F11 back out of full screen, Ctrl+R reloads as F5 does.
    QTest::keyClick(window.get(), Qt::Key_F11);
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
    // Back has made first.md the open document. The file changes on disk while the window holds
    // the old heading, so the first Contents row tells whether Ctrl+R read it again.
    write("first.md", "# Rewritten\n");
    QTest::keyClick(window->viewer, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(window->toc_tree->topLevelItem(0)->text(0), QStringLiteral("Rewritten"));
}

TEST_F(ShortcutsTest, FindBarButtonsShowTheirKeys) {
    auto window = make_window();
    // Joins the tips of all the buttons, so the test does not depend on their order or on which
    // button carries which tip.
    QString tips;
    for (const QPushButton* button : window->find_bar->findChildren<QPushButton*>())
        tips += button->toolTip() + QLatin1Char('\n');
    const auto shown = [](const QKeySequence& key) {
        return key.toString(QKeySequence::NativeText);
    };
    // Only the first key of the command is expected in the tip, written in the platform's own
    // form.
    EXPECT_TRUE(tips.contains(
        QStringLiteral("Find Next (%1)").arg(shown(keys_of(QStringLiteral("Find Next")).first()))))
        << tips.toStdString();
    EXPECT_TRUE(tips.contains(QStringLiteral("Find Previous (%1)")
                                  .arg(shown(keys_of(QStringLiteral("Find Previous")).first()))))
        << tips.toStdString();
}

TEST_F(ShortcutsTest, KeyboardShortcutsBoxListsEveryCommandWithItsKeys) {
    auto window = make_window();
    QAction* entry = nullptr;
    // The settings button is the last one in the app bar, and its menu holds the entry.
    for (QAction* action : app_bar_buttons(*window).last()->menu()->actions())
        if (action->text() == QStringLiteral("Keyboard Shortcuts")) entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_EQ(desktop.information.size(), 1);
    EXPECT_EQ(desktop.information.first().title, QStringLiteral("Keyboard Shortcuts"));
    const QString box = desktop.information.first().text;
    for (const Command& command : commands()) {
        // The box shows HTML, so names and keys are looked for in their escaped form; a plain
        // comparison would miss one that contains an ampersand.
        EXPECT_TRUE(box.contains(command.name.toHtmlEscaped())) << command.name.toStdString();
        for (const QKeySequence& key : command.keys)
            EXPECT_TRUE(box.contains(key.toString(QKeySequence::NativeText).toHtmlEscaped()))
                << key.toString().toStdString();
    }
}

TEST_F(ShortcutsTest, TabWalksPageContentsAppBarAndFindBarWithARing) {
    auto window = make_active_window();
    window->load_file(write("doc.md", "# One\n\n## Two\n\ntext\n"));
    const QList<QToolButton*> buttons = app_bar_buttons(*window);
    ASSERT_EQ(buttons.size(), 4);
    auto* ring = window->findChild<folvane::keyboard_focus::FocusRing*>();
    ASSERT_NE(ring, nullptr);

    // Sends the key to whichever widget has the focus at that moment, so each call continues from
    // where the last one ended. With the find bar closed the round is page, Contents, four
    // buttons, page.
    const auto tab = [](bool forward = true) {
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
    };
    ASSERT_TRUE(window->viewer->hasFocus());
    tab();
    EXPECT_TRUE(window->toc_tree->hasFocus());
    EXPECT_EQ(ring->target(), window->toc_tree);
    for (QToolButton* button : buttons) {
        tab();
        EXPECT_TRUE(button->hasFocus()) << button->toolTip().toStdString();
        EXPECT_EQ(ring->target(), button);
        // The ring's rectangle is compared in window coordinates, so the button's corner is mapped
        // to the window first.
        EXPECT_TRUE(ring->geometry().contains(
            QRect(button->mapTo(window.get(), QPoint(0, 0)), button->size())));
    }
    tab();
    EXPECT_TRUE(window->viewer->hasFocus()) << "the find bar is closed";

    window->find_bar->open_bar();
    // Puts the focus in the page whatever opening the bar did to it, so that the step backwards
    // starts there.
    window->viewer->setFocus();
    tab(false);
    EXPECT_FALSE(window->viewer->hasFocus());
    EXPECT_TRUE(window->find_bar->isAncestorOf(QApplication::focusWidget()))
        << "Shift+Tab from the page reaches the open find bar";
    // From the last button the next stop was the page while the find bar was closed; with the bar
    // open it has to be the input field.
    buttons.last()->setFocus(Qt::TabFocusReason);
    tab();
    EXPECT_TRUE(window->find_bar->input->hasFocus());

    // A click shows no ring.
    QTest::mouseClick(window->toc_tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      window->toc_tree->visualItemRect(window->toc_tree->topLevelItem(0)).center());
    EXPECT_EQ(ring->target(), nullptr);
}

// The row of the section being read has the pale blue fill; the row the keyboard is on gets a
// ring round it as well, and only while the Contents has the focus.
TEST_F(ShortcutsTest, TheFocusedContentsRowHasARingBesideTheSectionFill) {
    auto window = make_active_window();
    window->load_file(write("doc.md", "# One\n\ntext\n\n# Two\n\ntext\n\n# Three\n\ntext\n"));
    QTreeWidget* tree = window->toc_tree;
    // Makes the first row current without giving the tree the focus, so the zero count below shows
    // that being current is not enough for a ring.
    tree->setCurrentItem(tree->topLevelItem(0));
    const QColor ring_blue(0x09, 0x69, 0xda);
    // Counts pixels of exactly the ring's blue in the two top and two bottom pixel lines of a row,
    // across the whole viewport. A viewport 200 wide gives 800 pixels to look at. The pale fill
    // has another colour and adds nothing.
    const auto ring_pixels = [&](int row_number) {
        // Runs the event loop for 20 ms, so that pending repaints are done before the picture is
        // taken.
        QTest::qWait(20);
        const QImage image = screenshot(*window);
        // This rectangle is relative to the viewport, which is why pixel_at gets the viewport
        // along with the point.
        const QRect row = tree->visualItemRect(tree->topLevelItem(row_number));
        int count = 0;
        for (int x = 0; x < tree->viewport()->width(); ++x)
            for (int y : {row.top(), row.top() + 1, row.bottom() - 1, row.bottom()})
                count += pixel_at(image, *tree->viewport(), {x, y}) == ring_blue;
        return count;
    };
    EXPECT_EQ(ring_pixels(0), 0) << "the section's row alone";

    QTest::keyClick(window->viewer, Qt::Key_Tab);
    ASSERT_TRUE(tree->hasFocus());
    EXPECT_GT(ring_pixels(0), 100) << "the focused row";
    EXPECT_EQ(ring_pixels(1), 0);

    // Down moves the current row from 0 to 1. Both rows are counted afterwards, because the old
    // one also has to be repainted without its ring.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_GT(ring_pixels(1), 100) << "the ring follows the keys";
    EXPECT_EQ(ring_pixels(0), 0);
}

}  // namespace
