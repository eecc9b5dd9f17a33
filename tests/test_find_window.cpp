// Find as the reader meets it in the window: the keys that step, the place on the page that a
// search never loses, matches in closed details blocks, and where a match lands.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <functional>
#include <vector>

#include "window_test_support.h"

namespace {

using folvane::MainWindow;

class FindWindowTest : public window_test::WindowTest {
protected:
    // A shown, active window with `text` open: window-wide keys reach it.
    std::unique_ptr<MainWindow> open(const QByteArray& text) {
        auto window = make_active_window();
        window->load_file(write(QStringLiteral("doc.md"), text));
        QCoreApplication::processEvents();
        return window;
    }

    static QTextCursor cursor(const MainWindow& window) { return window.viewer->textCursor(); }

    // Where the page's text holds `needle`, case-blind, apart from the find bar's own count.
    static std::vector<int> starts_of(const MainWindow& window, const QString& needle) {
        const QString text = window.viewer->document()->toRawText();
        std::vector<int> starts;
        for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
            starts.push_back(static_cast<int>(at));
        return starts;
    }

    static QString shown_count(const MainWindow& window) {
        QCoreApplication::processEvents();
        return window.find_bar->count->text();
    }

    static bool page_contains(const MainWindow& window, const QString& text) {
        return window.viewer->toPlainText().contains(text);
    }

    // The text the find bar keeps while hidden, put there without the search typing runs.
    static void leave_text(MainWindow& window, const QString& text) {
        const QSignalBlocker blocker(window.find_bar->input);
        window.find_bar->input->setText(text);
    }

    // Opens the bar on an empty input and types `text` into it.
    static void type(MainWindow& window, const QString& text) {
        leave_text(window, QString());
        window.find_bar->open_bar();
        QTest::keyClicks(window.find_bar->input, text);
    }
};

TEST_F(FindWindowTest, AfterAMissNothingMovesThePageAndTheNextSearchStartsOnScreen) {
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> after_the_miss;
    };
    const std::vector<Case> cases = {
        {"Esc in the input",
         [](MainWindow& w) { QTest::keyClick(w.find_bar->input, Qt::Key_Escape); }},
        {"the close button",
         [](MainWindow& w) {
             QTest::mouseClick(w.find_bar->findChild<QToolButton*>(), Qt::LeftButton);
         }},
        {"clearing the text", [](MainWindow& w) { w.find_bar->input->clear(); }},
        {"editing the text",
         [](MainWindow& w) { QTest::keyClick(w.find_bar->input, Qt::Key_Backspace); }},
    };
    auto window = open(long_document(2, 1500));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        window->viewer->moveCursor(QTextCursor::Start);  // clicked at the top, then scrolled
        scroll_bar(*window)->setValue(scroll_bar(*window)->maximum() / 2);
        const int place = scroll_bar(*window)->value();
        ASSERT_GT(place, 0);

        type(*window, QStringLiteral("absent"));
        ASSERT_EQ(window->find_bar->status->text(), QStringLiteral("No matches"));
        EXPECT_EQ(scroll_bar(*window)->value(), place);
        row.after_the_miss(*window);
        QCoreApplication::processEvents();
        EXPECT_EQ(scroll_bar(*window)->value(), place);

        // The next search finds the first match on screen, where the reader is.
        type(*window, QStringLiteral("paragraph"));
        ASSERT_TRUE(cursor(*window).hasSelection());
        const QRect match =
            window_test::rect_in_viewport(*window, cursor(*window).selectionStart());
        EXPECT_TRUE(window->viewer->viewport()->rect().contains(match)) << match.top();
        EXPECT_EQ(scroll_bar(*window)->value(), place);
        window->find_bar->close_bar();
    }
}

TEST_F(FindWindowTest, KeysStepForwardAndBackAndOpenTheBarWithTheLastText) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool backward;
        bool window_wide;  // works with the bar hidden, from the page
    };
    const std::vector<Case> cases = {
        {"Return in the input", Qt::Key_Return, Qt::NoModifier, false, false},
        {"Enter in the input", Qt::Key_Enter, Qt::KeypadModifier, false, false},
        {"Shift+Return in the input", Qt::Key_Return, Qt::ShiftModifier, true, false},
        {"F3", Qt::Key_F3, Qt::NoModifier, false, true},
        {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, true, true},
        {"Ctrl+G", Qt::Key_G, Qt::ControlModifier, false, true},
        {"Ctrl+Shift+G", Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, true, true},
    };
    auto window = open("beta one beta two\n\nbeta three\n\nlast beta\n");
    const std::vector<int> starts = starts_of(*window, QStringLiteral("beta"));
    ASSERT_EQ(starts.size(), 4u);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The bar open on the second match: one step on is the third, one back the first.
        window->viewer->moveCursor(QTextCursor::Start);
        type(*window, QStringLiteral("beta"));
        window->find_bar->find_next();
        ASSERT_EQ(cursor(*window).selectionStart(), starts[1]);
        QTest::keyClick(window->find_bar->input, row.key, row.modifiers);
        EXPECT_EQ(cursor(*window).selectionStart(), starts[row.backward ? 0 : 2]);
        EXPECT_EQ(shown_count(*window),
                  row.backward ? QStringLiteral("1 of 4") : QStringLiteral("3 of 4"));
        if (!row.window_wide) continue;

        // Hidden, from the page's start: the bar opens with the last text, at the first match
        // on, or wrapping back to the last.
        window->find_bar->close_bar();
        leave_text(*window, QStringLiteral("beta"));
        window->viewer->moveCursor(QTextCursor::Start);
        window->viewer->setFocus();
        QTest::keyClick(window->viewer, row.key, row.modifiers);
        EXPECT_TRUE(window->find_bar->isVisible());
        EXPECT_TRUE(window->find_bar->input->hasFocus());
        EXPECT_EQ(window->find_bar->input->text(), QStringLiteral("beta"));
        EXPECT_EQ(cursor(*window).selectionStart(), starts[row.backward ? 3 : 0]);
        window->find_bar->close_bar();
    }
}

TEST_F(FindWindowTest, MatchesInClosedDetailsAreCountedAndTheirSectionOpensToShowThem) {
    const QByteArray text =
        "Kiwi in the open.\n\n"
        "<details>\n<summary>More</summary>\n\nA kiwi inside, and a quokka.\n\n"
        "<details>\n<summary>Deeper</summary>\n\nThe last kiwi.\n\n</details>\n\n"
        "</details>\n\n"
        "Tail text.\n";
    auto window = open(text);
    ASSERT_FALSE(page_contains(*window, QStringLiteral("quokka")));

    // Counted before any section opens; the first match is on the page itself.
    type(*window, QStringLiteral("kiwi"));
    EXPECT_EQ(shown_count(*window), QStringLiteral("1 of 3"));
    EXPECT_FALSE(page_contains(*window, QStringLiteral("inside")));

    // The next two open the outer section, then the one inside it.
    QTest::keyClick(window->find_bar->input, Qt::Key_Return);
    EXPECT_TRUE(page_contains(*window, QStringLiteral("A kiwi inside")));
    EXPECT_FALSE(page_contains(*window, QStringLiteral("The last kiwi")));
    EXPECT_EQ(cursor(*window).selectionStart(), starts_of(*window, QStringLiteral("kiwi"))[1]);
    EXPECT_EQ(shown_count(*window), QStringLiteral("2 of 3"));
    QTest::keyClick(window->find_bar->input, Qt::Key_Return);
    EXPECT_TRUE(page_contains(*window, QStringLiteral("The last kiwi")));
    EXPECT_EQ(cursor(*window).selectionStart(), starts_of(*window, QStringLiteral("kiwi"))[2]);
    EXPECT_EQ(shown_count(*window), QStringLiteral("3 of 3"));
    EXPECT_EQ(window->find_bar->status->text(), QString());

    // A word only a closed section holds, found backward from the top: the last match, which
    // is inside the section nested in the closed one.
    window->load_file(write(QStringLiteral("again.md"), text));
    window->viewer->moveCursor(QTextCursor::Start);
    window->find_bar->open_bar();
    leave_text(*window, QStringLiteral("last kiwi"));
    QTest::keyClick(window->find_bar->input, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(cursor(*window).selectedText(), QStringLiteral("last kiwi"));
    EXPECT_EQ(shown_count(*window), QStringLiteral("1 of 1"));
    EXPECT_TRUE(desktop.critical.isEmpty());
}

TEST_F(FindWindowTest, AMatchOutOfViewLandsAThirdDownAndOneInViewStaysPut) {
    QByteArray text;
    for (int i = 0; i < 600; ++i) text += "Line " + QByteArray::number(i) + " of the text.\n\n";
    auto window = open(text);
    const int height = window->viewer->viewport()->height();
    const auto match_top = [&] {
        return window_test::rect_in_viewport(*window, cursor(*window).selectionStart()).top();
    };
    const int line_height = window_test::rect_in_viewport(*window, 0).height();

    struct Case {
        const char* name;
        const char* needle;
        bool backward;
    };
    for (const Case& row :
         {Case{"far below", "Line 400 ", false}, Case{"far above, backward", "Line 100 ", true}}) {
        SCOPED_TRACE(row.name);
        scroll_bar(*window)->setValue(row.backward ? scroll_bar(*window)->maximum() : 0);
        window->viewer->moveCursor(row.backward ? QTextCursor::End : QTextCursor::Start);
        window->find_bar->open_bar();
        leave_text(*window, QString::fromLatin1(row.needle));
        if (row.backward)
            window->find_bar->find_previous();
        else
            window->find_bar->find_next();
        ASSERT_EQ(cursor(*window).selectedText(), QString::fromLatin1(row.needle));
        EXPECT_NEAR(match_top(), height / 3, line_height);
        window->find_bar->close_bar();
    }

    // Two screens down, a line in the middle of the view: found where it is.
    scroll_bar(*window)->setValue(2 * height);
    const int place = scroll_bar(*window)->value();
    const QTextCursor middle = window->viewer->cursorForPosition(
        QPoint(window->viewer->viewport()->width() / 2, height / 2));
    const QString line = middle.block().text().section(QLatin1Char(' '), 0, 1) + ' ';
    ASSERT_TRUE(line.startsWith(QStringLiteral("Line "))) << line.toStdString();
    type(*window, line);
    ASSERT_EQ(cursor(*window).selectedText(), line);
    EXPECT_EQ(scroll_bar(*window)->value(), place);

    // Far down a page that Qt is still laying out, whose scroll range doesn't reach it yet.
    window->load_file(write(QStringLiteral("long.md"), long_document(6, 2000)));
    leave_text(*window, QStringLiteral("Paragraph 1900 of section 5"));
    window->find_bar->find_next();
    ASSERT_TRUE(cursor(*window).hasSelection());
    EXPECT_NEAR(match_top(), height / 3, line_height);
}

TEST_F(FindWindowTest, WithTheViewInsideATableTheSearchStartsThereNotAtTheTablesStart) {
    // Left of a table Qt's hit test answers with the table's start: a search starting there
    // would go back to the match in the rows above the view.
    QByteArray text = "| Platform | Architecture |\n| --- | --- |\n";
    for (int i = 0; i < 120; ++i) {
        text += "| GNU/Linux " + QByteArray::number(i) + " | " +
                (i == 5 || i == 80 ? "armv7" : "x64") + " |\n";
    }
    auto window = open(text);
    const std::vector<int> starts = starts_of(*window, QStringLiteral("armv7"));
    ASSERT_EQ(starts.size(), 2u);
    const int height = window->viewer->viewport()->height();

    struct Case {
        const char* name;
        bool typed;  // typed into the empty input, or the bar reopened on the text it kept
    };
    for (const Case& row : {Case{"typed", true}, Case{"reopened", false}}) {
        SCOPED_TRACE(row.name);
        // The second match at several heights in the view, the view's top among the rows.
        for (int y = height / 8; y < height * 7 / 8; y += height / 8) {
            window->viewer->moveCursor(QTextCursor::Start);
            QScrollBar* bar = scroll_bar(*window);
            bar->setValue(bar->value() + window_test::rect_in_viewport(*window, starts[1]).top() -
                          y);
            const int place = bar->value();
            if (row.typed) {
                type(*window, QStringLiteral("armv7"));
            } else {
                leave_text(*window, QStringLiteral("armv7"));
                window->find_bar->open_bar();
            }
            EXPECT_EQ(cursor(*window).selectionStart(), starts[1]) << "at y=" << y;
            EXPECT_EQ(bar->value(), place) << "at y=" << y;
            window->find_bar->close_bar();
        }
    }
}

}  // namespace
