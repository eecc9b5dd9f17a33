/*
 * Exercises the app bar through a real main window: its title, its buttons, the recent-files menu,
 * the open dialog and the keyboard shortcuts. Tests write documents into a temporary folder, load
 * them, and check the window's widgets together with what the fixture's desktop object recorded of
 * dialogs and error messages. The recent menu is filled when it is about to show, so a test has to
 * call show_recent_menu before it reads the entries. Checks of a list's size are fatal where
 * indexing follows.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "config.h"
#include "find_bar.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace window_test;

// Also the last part of a recorded dialog call, whose form is title, folder and filter joined by
// '|'.
const QString MARKDOWN_FILTER =
    QStringLiteral("Markdown files (*.md *.markdown *.mdown *.mkd);;All files (*.*)");

QStringList menu_texts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) texts << action->text();
    return texts;
}

// Emits the signal that a real popup would send, so the menu refills without opening and blocking
// the test.
void show_recent_menu(MainWindow& window) {
    emit window.recent_menu->aboutToShow();
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class AppBarTest : public WindowTest {};

TEST_F(AppBarTest, ButtonsFollowTheTitleInOrder) {
    auto window = make_window();
    const QLayout* row = window->findChild<QWidget*>(QStringLiteral("appBar"))->layout();
    // The title must be the layout's first item, which puts it ahead of the buttons.
    EXPECT_EQ(row->itemAt(0)->widget(), window->title_label);

    const struct {
        char16_t glyph;
        const char* tooltip;
        bool drops_down;
    } expected[] = {
        {u'\uE721', "Search (Ctrl+F)", false},
        {u'\uE8E5', "Open file (Ctrl+O)", false},
        {u'\uE81C', "Recent files", true},
        {u'\uE712', "Settings", true},
    };
    const QList<QToolButton*> buttons = app_bar_buttons(*window);
    ASSERT_EQ(buttons.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QToolButton* button = buttons[i];
        // The text must remain the glyph whether the button paints it from a font or shows a drawn
        // icon instead.
        EXPECT_EQ(button->text(), QString(QChar(expected[i].glyph))) << expected[i].tooltip;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(expected[i].tooltip));
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(expected[i].tooltip));
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor) << expected[i].tooltip;
        EXPECT_TRUE(button->autoRaise()) << expected[i].tooltip;
        EXPECT_EQ(button->menu() != nullptr, expected[i].drops_down) << expected[i].tooltip;
        if (expected[i].drops_down) {
            // With InstantPopup a plain click opens the menu, with no separate arrow to hit and no
            // delay.
            EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup) << expected[i].tooltip;
        }
    }
    EXPECT_EQ(buttons[2], window->recent_btn);
    EXPECT_EQ(window->recent_btn->menu(), window->recent_menu);
}

TEST_F(AppBarTest, ALongFileNameIsElidedAndNeverSetsTheWindowsMinimumWidth) {
    auto window = make_window(true);
    window->load_file(write("a.md", "# A\n"));
    // Measured with a short name loaded, so any later difference comes from the length of the name
    // alone.
    const int minimum_width = window->minimumSizeHint().width();

    // 203 characters with the suffix: far too wide for the window below, yet within the usual
    // 255-byte limit on a file name.
    const QString name = QString(200, QLatin1Char('n')) + QStringLiteral(".md");
    const QString path = write(name, "# Long\n");
    window->load_file(path);
    EXPECT_EQ(window->minimumSizeHint().width(), minimum_width);
    window->resize(minimum_width + 100, 400);
    // Lets the resize and the new layout take effect before widths are read.
    QTest::qWait(50);
    EXPECT_EQ(window->width(), minimum_width + 100);
    // Being narrower than its size hint shows that the label is cut on screen, while text() below
    // still holds the whole name.
    EXPECT_LT(window->title_label->width(), window->title_label->sizeHint().width());
    EXPECT_EQ(window->title_label->text(), name);
    EXPECT_EQ(window->title_label->toolTip(), path);
}

// Neither the label's markup detection nor the window title's "[*]" mark may change a name.
TEST_F(AppBarTest, FileNamesShowAsSpeltInTheAppBarAndTheWindowTitle) {
    auto window = make_window(true);
    // The three names cover an opening tag, a single mark, and a doubled mark followed by an
    // unfinished one. Qt reads "[*][*]" as an escaped "[*]", so a doubled mark left as it is would
    // lose half of itself.
    for (const QString& name : {QStringLiteral("<b>bold.md"), QStringLiteral("draft [*].md"),
                                QStringLiteral("[*][*]x[*.md")}) {
        window->load_file(write(name, "# Doc\n"));
        // Asks the native window, because windowTitle() returns the string as it was set, before
        // Qt has dealt with the "[*]" marks. The handle exists only once the native window does.
        EXPECT_EQ(window->windowHandle()->title(), name + QStringLiteral(" \u2014 Folvane"));
        EXPECT_EQ(window->title_label->text(), name);
        // Shown as rich text, the tags would vanish and the label measure narrower.
        EXPECT_GE(window->title_label->sizeHint().width(),
                  window->title_label->fontMetrics().horizontalAdvance(name))
            << name.toStdString();
    }
}

TEST_F(AppBarTest, SearchAndOpenButtonsDoTheirCommands) {
    auto window = make_window(true);
    const QList<QToolButton*> buttons = app_bar_buttons(*window);
    ASSERT_EQ(buttons.size(), 4);

    buttons[0]->click();
    EXPECT_TRUE(window->find_bar->isVisible());

    buttons[1]->click();
    ASSERT_EQ(desktop.open_dialog_calls.size(), 1);
    // The part between the bars is the starting folder, empty because no document is open.
    EXPECT_EQ(desktop.open_dialog_calls[0],
              QStringLiteral("Open Markdown file||") + MARKDOWN_FILTER);
}

// --- Recent files --------------------------------------------------------------------------

TEST_F(AppBarTest, RecentMenuShowsNoneWhenEmptyOrAllGone) {
    auto window = make_window();
    show_recent_menu(*window);
    ASSERT_EQ(menu_texts(*window->recent_menu), QStringList{QStringLiteral("(none)")});
    EXPECT_FALSE(window->recent_menu->actions()[0]->isEnabled());

    const QString gone = write("gone.md", "# Gone\n");
    window->load_file(gone);
    // Two ways for an entry to be gone: a file that was loaded and then deleted, and a stored path
    // that never existed. Neither may appear, and the placeholder must come back.
    ASSERT_TRUE(QFile::remove(gone));
    folvane::config::save_recent({documents.filePath("never.md").toStdString()});
    show_recent_menu(*window);
    ASSERT_EQ(menu_texts(*window->recent_menu), QStringList{QStringLiteral("(none)")});
    EXPECT_FALSE(window->recent_menu->actions()[0]->isEnabled());
}

TEST_F(AppBarTest, RecentMenuListsFullPathsMostRecentFirstAndOpensThem) {
    const QString first = write("first.md", "# First\n");
    const QString ampersand = write("R&D notes.md", "# Research\n");
    const QString last = write("sub/last.md", "# Last\n");
    auto window = make_window();
    // Loaded in this order, the files must be listed in reverse, the last one on top.
    for (const QString& path : {first, ampersand, last}) window->load_file(path);

    show_recent_menu(*window);
    const QList<QAction*> actions = window->recent_menu->actions();
    ASSERT_EQ(actions.size(), 3);
    // Menu text doubles '&' so it shows literally instead of becoming a mnemonic.
    QStringList expected;
    // The name "R&D notes.md" is expected as "R&&D notes.md". The paths are compared in resolved
    // form, which may differ from the spelling that was loaded.
    for (const QString& path : {last, ampersand, first})
        expected << QString::fromStdString(resolved(path)).replace("&", "&&");
    EXPECT_EQ(menu_texts(*window->recent_menu), expected);
    for (const QAction* action : actions) EXPECT_TRUE(action->isEnabled());

    actions[1]->trigger();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("R&D notes.md \u2014 Folvane"));
    // Uses an action fetched before the previous trigger, so opening a file must not rebuild the
    // menu and delete its actions.
    actions[2]->trigger();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("first.md \u2014 Folvane"));
    EXPECT_TRUE(desktop.critical.isEmpty());
}

TEST_F(AppBarTest, LongRecentPathsAreElidedInTheMiddleToFitTheScreen) {
    // 3,838 characters, in folders of 200: far wider than any screen.
    QString relative;
    // Adds folders of 201 characters, separator included, while there is still room for the tail.
    // For a documents path of 20 characters it stops after 18 folders, at 3,618.
    while (relative.size() + 1 + 200 < 3838 - documents.path().size() - 12) {
        relative += QString(200, QLatin1Char('d')) + QLatin1Char('/');
    }
    // The last folder takes up the remainder: 3838 - 20 - 1 - 3618 - 8 = 191 characters in that
    // example, where 1 is the separator after the documents path and 8 the length of "/last.md".
    // Whatever the length of the documents path, the remainder stays between 4 and 204, a valid
    // folder name.
    relative +=
        QString(3838 - documents.path().size() - 1 - relative.size() - 8, QLatin1Char('n')) +
        QStringLiteral("/last.md");
    const QString path = write(relative, "# Last\n");
    ASSERT_EQ(path.size(), 3838);
    const QString full = QString::fromStdString(resolved(path));
    const QString short_path = write("short.md", "# Short\n");
    auto window = make_window(true);
    window->load_file(short_path);
    window->load_file(path);

    show_recent_menu(*window);
    const QList<QAction*> actions = window->recent_menu->actions();
    ASSERT_EQ(actions.size(), 2);
    const QString text = actions[0]->text();
    // The entry's text may take at most half the screen's width; the menu around it, with its
    // margins, must still fit the whole screen.
    EXPECT_LE(window->recent_menu->fontMetrics().horizontalAdvance(text),
              window->screen()->availableGeometry().width() / 2);
    EXPECT_LE(window->recent_menu->sizeHint().width(),
              window->screen()->availableGeometry().width());
    EXPECT_TRUE(text.contains(QChar(0x2026))) << "an ellipsis stands for the middle";
    // Both ends have to survive: the start says where the file lives and the end names it.
    EXPECT_TRUE(text.startsWith(full.left(10))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("/last.md"))) << text.toStdString();
    // The tooltip carries the whole path, which can only be seen if the menu has tooltips switched
    // on, as checked next.
    EXPECT_EQ(actions[0]->toolTip(), full);
    EXPECT_TRUE(window->recent_menu->toolTipsVisible());
    EXPECT_EQ(actions[1]->text(), QString::fromStdString(resolved(short_path)))
        << "a path that fits is shown whole";

    // Opening the short file again moves it to the top, so after the next refill the long path is
    // entry 1.
    actions[1]->trigger();
    show_recent_menu(*window);
    window->recent_menu->actions()[1]->trigger();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("last.md \u2014 Folvane"))
        << "the entry opens the whole path";
    EXPECT_TRUE(desktop.critical.isEmpty());
}

// Characters that reorder the text around them would let "evil.md" pass for "live.md"; a line
// feed would break the title and the message in two.
TEST_F(AppBarTest, DirectionalAndControlCharactersInNamesAreShownEscaped) {
    const char16_t controls[] = {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066',
                                 u'\u2067', u'\u2068', u'\u2069', u'\u200E', u'\u200F', u'\u061C',
                                 u'\n',     u'\t',     u'\x1b',   u'\u0085'};
    for (const char16_t control : controls) {
        // Four upper-case hex digits, padded with zeros: a line feed, 10, becomes "000A" and the
        // name is shown as "a<U+000A>dm.live.md".
        const QString code = QString::number(control, 16).toUpper().rightJustified(4, '0');
        SCOPED_TRACE(code.toStdString());
        const QString name = QStringLiteral("a") + QChar(control) + QStringLiteral("dm.live.md");
        const QString shown = QStringLiteral("a<U+") + code + QStringLiteral(">dm.live.md");
        const QString path = write(name, "# Doc\n");
        auto window = make_window();
        window->load_file(path);

        EXPECT_EQ(window->windowTitle(), shown + QStringLiteral(" \u2014 Folvane"));
        EXPECT_EQ(window->title_label->text(), shown);
        // The tooltip holds the path, so it needs the same escaping as the visible name.
        EXPECT_FALSE(window->title_label->toolTip().contains(QChar(control)));
        show_recent_menu(*window);
        // The file just loaded is the most recent, so it is entry 0.
        const QAction* entry = window->recent_menu->actions().at(0);
        EXPECT_TRUE(entry->text().endsWith(QLatin1Char('/') + shown))
            << entry->text().toStdString();
        EXPECT_TRUE(entry->toolTip().endsWith(QLatin1Char('/') + shown));

        // The byte 0xFF never occurs in valid UTF-8, so loading the same path again fails and the
        // name has to appear in the error message too.
        write(name, "not UTF-8: \xFF\n");
        window->load_file(path);
        ASSERT_FALSE(desktop.critical.isEmpty());
        // Takes the latest message, because the record keeps growing over the passes of the loop.
        // The line breaks in the expected text are the message's own; one inside the name must
        // arrive escaped.
        EXPECT_TRUE(desktop.critical.back().text.startsWith(
            QStringLiteral("Could not open file:\n") + documents.path() + QLatin1Char('/') + shown +
            QStringLiteral("\n\nThe file is not valid UTF-8")))
            << desktop.critical.back().text.toStdString();
        QFile::remove(path);
    }
}

TEST_F(AppBarTest, FileDeletedWhileRunningLeavesTheMenuOnItsNextShow) {
    const QString kept = write("kept.md", "# Kept\n");
    const QString deleted = write("deleted.md", "# Deleted\n");
    auto window = make_window();
    window->load_file(kept);
    window->load_file(deleted);
    show_recent_menu(*window);
    // Confirms that both files were listed, so the shorter list below can only come from the
    // deletion.
    ASSERT_EQ(window->recent_menu->actions().size(), 2);

    ASSERT_TRUE(QFile::remove(deleted));
    show_recent_menu(*window);
    EXPECT_EQ(menu_texts(*window->recent_menu),
              QStringList{QString::fromStdString(resolved(kept))});
}

TEST_F(AppBarTest, UnreadableRecentEntryShowsTheErrorAndLeavesTheMenuAlone) {
    const QString good = write("good.md", "# Good\n");
    const QString spoiled = write("spoiled.md", "# Spoiled\n");
    auto window = make_window();
    window->load_file(spoiled);
    window->load_file(good);
    write("spoiled.md", "not UTF-8: \xFF\n");  // still a regular file, so the store lists it

    show_recent_menu(*window);
    const QList<QAction*> before = window->recent_menu->actions();
    const QStringList texts_before = menu_texts(*window->recent_menu);
    ASSERT_EQ(before.size(), 2);
    // The good file was loaded last, so entry 1 is the spoiled one.
    before[1]->trigger();

    ASSERT_EQ(desktop.critical.size(), 1);
    EXPECT_TRUE(desktop.critical[0].text.startsWith(QStringLiteral("Could not open file:\n") +
                                                    QString::fromStdString(resolved(spoiled))));
    // Compares the action pointers, not just their texts: the same objects must still be there, so
    // a failed open may not even refill the menu with equal entries.
    EXPECT_EQ(window->recent_menu->actions(), before);
    EXPECT_EQ(menu_texts(*window->recent_menu), texts_before);
    // The document that was open before the failure stays open.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("good.md \u2014 Folvane"));
}

// --- Open dialog ---------------------------------------------------------------------------

TEST_F(AppBarTest, OpenDialogStartsInTheDocumentsFolderAndCancelChangesNothing) {
    const QString current = write("notes/current.md", "# Current\n");
    const QString chosen = write("elsewhere/chosen.md", "# Chosen\n");
    auto window = make_active_window();

    // Cancelled on the welcome page: the dialog's own default folder, nothing opens.
    QAction* open = shortcut_action(*window, QKeySequence(QKeySequence::Open));
    // The action is found by its key and used directly; the same command is reached through the
    // button further down.
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_EQ(desktop.open_dialog_calls.size(), 1);
    EXPECT_EQ(desktop.open_dialog_calls[0],
              QStringLiteral("Open Markdown file||") + MARKDOWN_FILTER);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Folvane"));

    // Opened by a relative path: the dialog still gets the folder as an absolute path.
    ASSERT_TRUE(QDir::setCurrent(documents.path()));
    // Depends on the working directory set just above.
    window->load_file(QStringLiteral("notes/current.md"));
    desktop.file_to_choose = chosen;
    app_bar_buttons(*window)[1]->click();
    ASSERT_EQ(desktop.open_dialog_calls.size(), 2);
    // The expected folder is that of the document open when the dialog appeared, not that of the
    // file about to be chosen.
    EXPECT_EQ(desktop.open_dialog_calls[1], QStringLiteral("Open Markdown file|") +
                                                QFileInfo(current).absolutePath() + '|' +
                                                MARKDOWN_FILTER);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("chosen.md \u2014 Folvane"));

    // An empty choice stands for cancelling the dialog.
    desktop.file_to_choose.clear();
    open->trigger();
    ASSERT_EQ(desktop.open_dialog_calls.size(), 3);
    // The starting folder follows the document now open, which is the one chosen in the previous
    // dialog.
    EXPECT_TRUE(desktop.open_dialog_calls[2].contains(QFileInfo(chosen).absolutePath()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("chosen.md \u2014 Folvane"));
    EXPECT_TRUE(desktop.critical.isEmpty());
}

// --- Shortcuts -----------------------------------------------------------------------------

TEST_F(AppBarTest, ShortcutsUseTheStandardKeysAndQuitAlwaysHasOne) {
    auto window = make_window();
    for (QKeySequence::StandardKey key :
         {QKeySequence::Open, QKeySequence::Find, QKeySequence::Refresh, QKeySequence::Quit}) {
        // The bindings depend on the platform, and a key may have several. Quit has none on
        // Windows, so Ctrl+Q is expected there.
        QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
        if (key == QKeySequence::Quit && bindings.isEmpty())
            bindings = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
        ASSERT_FALSE(bindings.isEmpty()) << key;
        QAction* action = shortcut_action(*window, bindings.first());
        ASSERT_NE(action, nullptr) << key;
        // The action was looked up by its first binding alone; this checks that it answers to the
        // rest as well, in the same order.
        EXPECT_EQ(action->shortcuts(), bindings) << key;
        EXPECT_TRUE(action->text().isEmpty()) << key;
        EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut) << key;
    }
    // One action for each of the four keys and no others on the window itself.
    EXPECT_EQ(window->actions().size(), 4);
}

TEST_F(AppBarTest, KeysWorkWhereverTheFocusIs) {
    const QString path = write("doc.md", "# Doc\n\nfirst version\n");
    auto window = make_active_window();
    // Focus goes to the Contents tree, away from the page and the buttons, so the keys work only
    // if they apply to the whole window.
    window->toc_tree->setFocus();

    // Refresh on the welcome page does nothing at all.
    const QString welcome = window->viewer->toPlainText();
    QTest::keyClick(window->toc_tree, Qt::Key_F5);
    EXPECT_EQ(window->viewer->toPlainText(), welcome);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Folvane"));
    EXPECT_TRUE(desktop.critical.isEmpty());

    QTest::keyClick(window->toc_tree, Qt::Key_O, Qt::ControlModifier);
    // No file was set to be chosen, so this dialog counts as cancelled and the welcome page stays.
    EXPECT_EQ(desktop.open_dialog_calls.size(), 1);

    window->load_file(path);
    // Changes the file on disk behind the window's back; the new text can reach the page only by
    // reading the file again.
    write("doc.md", "# Doc\n\nsecond version\n");
    QTest::keyClick(window->toc_tree, Qt::Key_F5);
    EXPECT_TRUE(window->viewer->toPlainText().contains(QStringLiteral("second version")));

    QTest::keyClick(window->viewer, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window->find_bar->isVisible());
    // Being visible is not enough: the user must be able to type the search at once.
    EXPECT_TRUE(window->find_bar->input->hasFocus());
}

TEST_F(AppBarTest, QuitKeyClosesTheWindowAndRecordsTheSession) {
    const QString path = write("doc.md", "# Doc\n");
    auto window = make_active_window();
    window->load_file(path);
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::Quit);
    // Sends the platform's own Quit key, or Ctrl+Q where it has none, as the window is expected to
    // bind it.
    QTest::keySequence(window->viewer,
                       bindings.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : bindings.first());

    EXPECT_FALSE(window->isVisible());
    const auto session = folvane::config::load_last_session();
    ASSERT_TRUE(session.has_value());
    // The session's first member is the document's resolved path, not the spelling passed to
    // load_file.
    EXPECT_EQ(session->first, resolved(path));
}

}  // namespace

namespace {

// The pointer opens a button's menu and the menu closes with the pointer over the page: the
// button must look as it did before the pointer came, not hovered.
TEST_F(AppBarTest, MenuButtonsDropTheirHoverLookOnceTheMenuCloses) {
    auto window = make_active_window();
    const QList<QToolButton*> buttons = app_bar_buttons(*window);
    ASSERT_EQ(buttons.size(), 4);
    const auto background = [&](QToolButton* button) {
        // Renders the window afresh and samples a point 4 pixels in from the button's top left
        // corner, where the hover wash shows but the centred symbol does not.
        return window->grab().toImage().pixelColor(button->mapTo(window.get(), QPoint(4, 4)));
    };
    for (QToolButton* button : {buttons[2], buttons[3]}) {
        SCOPED_TRACE(button->toolTip().toStdString());
        const QColor plain = background(button);
        QTest::mouseMove(button, button->rect().center());
        // The enter event may arrive a little later, so this waits for it. The check that follows
        // proves that hovering changes the sampled pixel; without it the final comparison could
        // pass for nothing.
        QTRY_VERIFY(button->testAttribute(Qt::WA_UnderMouse));
        ASSERT_NE(background(button), plain);  // hovered

        // Has to be scheduled before the click, because the click blocks inside the open menu's
        // own event loop. The timer fires in that loop, moves the pointer over the page and closes
        // the menu.
        QTimer::singleShot(100, button, [&] {
            QCursor::setPos(window->viewer->mapToGlobal(window->viewer->rect().center()));
            QCoreApplication::processEvents();
            // As Windows leaves it: the menu held the pointer, so the button never heard it
            // leave. Offscreen, Qt would tell it on the move above.
            button->setAttribute(Qt::WA_UnderMouse, true);
            button->menu()->close();
        });
        QTest::mouseClick(button, Qt::LeftButton);  // returns once the menu has closed
        // Handles whatever the closing menu left in the queue before the button's state is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(button->testAttribute(Qt::WA_UnderMouse));
        // The cleared attribute is not enough by itself: the button must also have been painted in
        // its plain look, just as it was before the pointer came.
        EXPECT_EQ(background(button), plain);
    }
}

}  // namespace
