// Copying a code box whole: the "Copy" button over the box under the pointer and the page
// menu's "Copy Code", both checked through the clipboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextTable>
#include <QToolButton>

#include "code_copy.h"
#include "config.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace window_test;

// Tabs, runs of blanks, a blank line, markup characters and trailing blanks must all survive.
const QString FIRST_CODE =
    QStringLiteral("\tint a = 1;   \n\n  if (a < 2 && b > 3) { x = \"<p>\"; }");
const QString SECOND_CODE = QStringLiteral("$ echo done");

// The quote stands between the two code blocks so that tests can tell a code box from another
// one-cell table. The line break before each closing fence belongs to the fence, so the copied
// code is expected without one at its end.
QByteArray document() {
    return "Text before the code.\n\n```cpp\n" + FIRST_CODE.toUtf8() +
           "\n```\n\n> A quote, a one-cell table too.\n\n```console\n" + SECOND_CODE.toUtf8() +
           "\n```\n\nText after.\n";
}

class CodeCopyTest : public WindowTest {
protected:
    std::unique_ptr<MainWindow> open_window() {
        auto window = make_window(true);
        window->resize(900, 700);
        window->load_file(write("code.md", document()));
        // Emptied after loading, so a later match can't come from text that an earlier test or
        // pass left behind.
        QGuiApplication::clipboard()->clear();
        return window;
    }

    // A point on the first line of the text `text` starts, in the viewport.
    static QPoint point_on(const MainWindow& window, const QString& text) {
        // A search that finds nothing returns a null cursor, whose selection starts at -1; the
        // check below reports that instead of letting a wrong point be used.
        const int position = window.viewer->document()->find(text).selectionStart();
        EXPECT_GE(position, 0) << text.toStdString();
        return rect_in_viewport(window, position).center() + QPoint(6, 0);
    }

    // Looks the button up by object name among the viewport's children. It is a widget laid over
    // the page and no part of the document's text; the result is null if there is none.
    static QToolButton* copy_button(const MainWindow& window) {
        return window.viewer->viewport()->findChild<QToolButton*>(QStringLiteral("copyCode"));
    }

    // The wait runs the event loop, so the button has been shown or hidden by the time the caller
    // looks.
    static void hover(MainWindow& window, QPoint point) {
        QTest::mouseMove(window.viewer->viewport(), point);
        QTest::qWait(10);
    }
};

TEST_F(CodeCopyTest, HoveringABoxShowsCopyAtItsCornerAndAClickCopiesItsCodeExactly) {
    auto window = open_window();
    QToolButton* button = copy_button(*window);
    ASSERT_NE(button, nullptr);

    hover(*window, point_on(*window, QStringLiteral("Text before")));
    EXPECT_FALSE(button->isVisible()) << "over plain text";

    const QPoint in_first = point_on(*window, QStringLiteral("int a"));
    hover(*window, in_first);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Copy"));
    const folvane::code_copy::BoxUnder box =
        folvane::code_copy::box_under(*window->viewer, in_first);
    ASSERT_NE(box.box, nullptr);
    // Once the button is known to lie inside the box, the two differences below can't be negative,
    // so "less than 16" really bounds the gaps to the right edge and to the top.
    EXPECT_TRUE(box.rect.contains(button->geometry())) << "inside the box";
    EXPECT_LT(box.rect.right() - button->geometry().right(), 16) << "at its right edge";
    EXPECT_LT(button->geometry().top() - box.rect.top(), 16) << "at its top";
    // And the box drawn is there: its ground on the button's right and above it.
    const QImage image = screenshot(*window);
    const QColor code_box(0xf6, 0xf8, 0xfa);
    const QRect at = button->geometry();
    // Samples the box's ground three pixels right of the button and, next, three above it. Both
    // points must still fall within the box, so the gaps there have to be wider than that.
    EXPECT_EQ(pixel_at(image, *window->viewer->viewport(), {at.right() + 3, at.center().y()}),
              code_box);
    EXPECT_EQ(pixel_at(image, *window->viewer->viewport(), {at.center().x(), at.top() - 3}),
              code_box);
    // The button's own sheet, taken as it first showed: its grey edge.
    EXPECT_EQ(pixel_at(image, *button, {0, button->height() / 2}), QColor(0xd1, 0xd9, 0xe0));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), FIRST_CODE);
    // Read without waiting, so the label must change during the click itself; the change back
    // comes later and is waited for.
    EXPECT_EQ(button->text(), QStringLiteral("Copied"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->text() == QStringLiteral("Copy"); }, 3000))
        << "for a moment only";

    hover(*window, point_on(*window, QStringLiteral("A quote")));
    EXPECT_FALSE(button->isVisible()) << "over a quote";

    // The same button pointer is used for the second box: one button moves between the boxes and
    // must copy the code of the one now under the pointer.
    hover(*window, point_on(*window, QStringLiteral("$ echo")));
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SECOND_CODE);
}

TEST_F(CodeCopyTest, FindSelectAllAndCopyNeverMeetTheButton) {
    auto window = open_window();
    hover(*window, point_on(*window, QStringLiteral("int a")));
    ASSERT_TRUE(copy_button(*window)->isVisible());

    EXPECT_FALSE(window->viewer->document()->toPlainText().contains(QStringLiteral("Copy")));
    window->find_bar->open_bar();
    // The page's own text doesn't hold this word, so any hit could only come from the button's
    // label.
    window->find_bar->input->setText(QStringLiteral("Copy"));
    QTest::qWait(20);
    EXPECT_TRUE(window->viewer->textCursor().selectedText().isEmpty()) << "nothing found";
    window->viewer->selectAll();
    window->viewer->copy();
    const QString copied = QGuiApplication::clipboard()->text();
    // Shows that the copy really happened; an empty clipboard would pass the next check by itself.
    EXPECT_TRUE(copied.contains(QStringLiteral("Text after.")));
    EXPECT_FALSE(copied.contains(QStringLiteral("Copy")));
}

TEST_F(CodeCopyTest, PageMenuOverACodeBoxCopiesTheCodeInEitherTheme) {
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        // Set before the window is made, so each pass opens a fresh window under its theme.
        folvane::config::set_page_theme(theme);
        auto window = open_window();
        // Sends the event straight to the viewport and picks up the popup that it opened, or null
        // if there is none. This relies on the menu opening without blocking, because sendEvent
        // returns only after the handler does.
        const auto open_menu_at = [&](QPoint at) {
            QWidget* viewport = window->viewer->viewport();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            QCoreApplication::sendEvent(viewport, &event);
            return qobject_cast<QMenu*>(QApplication::activePopupWidget());
        };
        // Gives null when the entry is absent, which serves both the check that it is missing and
        // the check that it is there.
        const auto copy_code_entry = [](const QMenu& menu) -> QAction* {
            for (QAction* action : menu.actions())
                if (action->text() == QStringLiteral("Copy Code")) return action;
            return nullptr;
        };

        QMenu* menu = open_menu_at(point_on(*window, QStringLiteral("Text before")));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(copy_code_entry(*menu), nullptr) << "not over plain text";
        // Closed before the next request, so that the active popup found then is the new menu and
        // not this one.
        menu->close();

        menu = open_menu_at(point_on(*window, QStringLiteral("if (a")));
        ASSERT_NE(menu, nullptr);
        QAction* entry = copy_code_entry(*menu);
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        menu->close();
        // open_window cleared the clipboard in this pass, so the dark theme can't pass on what the
        // light one copied.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), FIRST_CODE);
    }
}

}  // namespace
