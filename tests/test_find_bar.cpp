#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "find_bar.h"
#include "find_marks.h"
#include "page_theme.h"

namespace {

// Four case-insensitive matches of "beta", three spellings, spread over three paragraphs.
constexpr auto PAGE = "<p>beta one Beta two</p><p>BETA three</p><p>last beta</p>";

class FindBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&host);
        viewer = new QTextBrowser(&host);
        bar = new FindBar(viewer, &host);
        // Next in the focus chain after the bar, so hiding the bar alone won't focus the viewer.
        auto* elsewhere = new QLineEdit(&host);
        layout->addWidget(bar);
        layout->addWidget(viewer);
        layout->addWidget(elsewhere);
        viewer->setHtml(QString::fromLatin1(PAGE));
        // Hidden by an explicit call because showing a parent also shows its children, except
        // those hidden this way. Each test thus starts with the bar closed.
        bar->hide();
        host.resize(600, 300);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // hasFocus is true only inside the active window, so the focus checks would fail in a
        // window that is merely shown.
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }

    // Where the viewer's text holds `needle`, worked out apart from QTextDocument::find.
    std::vector<int> starts_of(const QString& needle, Qt::CaseSensitivity cs) const {
        // The plain text has one character for each document position, with a line feed where a
        // paragraph ends, so an index into it can be compared with a cursor position.
        const QString text = viewer->toPlainText();
        std::vector<int> starts;
        // Going on by one character would also report overlapping occurrences. The words passed to
        // this helper cannot overlap themselves, so its list equals the matches that stepping
        // visits.
        for (qsizetype at = text.indexOf(needle, 0, cs); at >= 0;
             at = text.indexOf(needle, at + 1, cs))
            starts.push_back(static_cast<int>(at));
        return starts;
    }

    // Matches the exact label, so renaming a button makes this return null and leaves the tests'
    // clicks without a target.
    QPushButton* button(const QString& text) const {
        for (auto* candidate : bar->findChildren<QPushButton*>())
            if (candidate->text() == text) return candidate;
        return nullptr;
    }

    QTextCursor cursor() const { return viewer->textCursor(); }

    // Puts `text` in the input without the search that typing would run.
    void set_text_quietly(const QString& text) {
        // The input's signals are blocked only until this function returns. The bar is left with a
        // text it has not searched for, so the next step or open_bar is the first search to use
        // it.
        const QSignalBlocker blocker(bar->input);
        bar->input->setText(text);
    }

    void place_cursor(int anchor, int position) {
        // A QTextCursor is a value, so the selection built here reaches the viewer only through
        // setTextCursor. The anchor is set first and then kept: (9, 13) selects "Beta" with the
        // cursor at 13.
        QTextCursor moved(viewer->document());
        moved.setPosition(anchor);
        moved.setPosition(position, QTextCursor::KeepAnchor);
        viewer->setTextCursor(moved);
    }

    // Paragraphs "Line N holds a word." far more than one screen long.
    void show_long_page(int lines = 300) {
        QString html;
        for (int i = 0; i < lines; ++i)
            html += QStringLiteral("<p>Line %1 holds a word.</p>").arg(i);
        viewer->setHtml(html);
        // Lets pending layout work run so that the scroll bar has a range to check. A failed
        // assertion in this helper ends the helper alone, not the test that called it.
        QCoreApplication::processEvents();
        ASSERT_GT(viewer->verticalScrollBar()->maximum(), 0);
    }

    QScrollBar* scroll() const { return viewer->verticalScrollBar(); }

    bool in_view(int position) const {
        // The rectangle is in viewport coordinates, so the answer changes with the scroll
        // position. Touching is enough: a line cut by the edge counts as in view.
        QTextCursor at(viewer->document());
        at.setPosition(position);
        return viewer->cursorRect(at).intersects(viewer->viewport()->rect());
    }

    // The count and the marks follow once the event loop turns, before the repaint.
    QString shown_count() const {
        QCoreApplication::processEvents();
        return bar->count->text();
    }

    // Matches marked in the viewer, by start, the selected one among them: it shows in the
    // viewer's selection colours instead.
    std::vector<int> marked() const {
        QCoreApplication::processEvents();
        const QTextCursor selected = viewer->textCursor();
        EXPECT_EQ(bar->marks->unmarked(), selected.hasSelection() ? selected.selectionStart() : -1);
        return bar->marks->starts();
    }

    // The only widget held by value. It is the parent of the others, so its destructor deletes
    // them and the raw pointers need no cleanup.
    QWidget host;
    QTextBrowser* viewer = nullptr;
    FindBar* bar = nullptr;
};

TEST_F(FindBarTest, ForwardStepsVisitEveryMatchThenWrapToTheFirstSilently) {
    struct Trigger {
        const char* name;
        std::function<void()> step;
    };
    const std::vector<Trigger> triggers = {
        {"Return in the input", [&] { QTest::keyClick(bar->input, Qt::Key_Return); }},
        {"Next button", [&] { QTest::mouseClick(button("Next"), Qt::LeftButton); }},
    };
    const std::vector<int> starts = starts_of("beta", Qt::CaseInsensitive);
    ASSERT_EQ(starts.size(), 4u);

    for (const auto& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        set_text_quietly("beta");
        // Opening the bar searches from where the cursor stands. Without this move the second
        // trigger would start from the place the first one left.
        viewer->moveCursor(QTextCursor::Start);
        bar->open_bar();
        ASSERT_EQ(cursor().selectionStart(), starts[0]);
        for (std::size_t step = 1; step <= starts.size(); ++step) {
            trigger.step();
            // Steps 1 to 4 expect 9, 18, 34 and then, as 4 % 4 is 0, the first match at 0 again.
            const int expected = starts[step % starts.size()];
            EXPECT_EQ(cursor().selectionStart(), expected) << "step " << step;
            EXPECT_EQ(cursor().selectedText().compare("beta", Qt::CaseInsensitive), 0);
            EXPECT_EQ(bar->status->text(), QString()) << "step " << step;
        }
        bar->close_bar();
    }
}

TEST_F(FindBarTest, PreviousFromTheFirstMatchJumpsToTheLastThenStepsBack) {
    const std::vector<int> starts = starts_of("beta", Qt::CaseInsensitive);
    bar->open_bar();
    // setText emits textChanged, so this searches as typing does, but once for the whole word
    // instead of once for each letter.
    bar->input->setText("beta");
    ASSERT_EQ(cursor().selectionStart(), starts.front());

    QTest::mouseClick(button("Previous"), Qt::LeftButton);
    EXPECT_EQ(cursor().selectionStart(), starts.back());
    EXPECT_EQ(bar->status->text(), QString());

    QTest::mouseClick(button("Previous"), Qt::LeftButton);
    EXPECT_EQ(cursor().selectionStart(), starts[starts.size() - 2]);
}

TEST_F(FindBarTest, AbsentTextReportsNoMatchesAndLeavesTheCursorWhereTheMatchBegan) {
    struct Case {
        const char* name;
        bool backward;
    };
    for (const Case& row : {Case{"forward", false}, Case{"backward", true}}) {
        SCOPED_TRACE(row.name);
        bar->open_bar();
        place_cursor(9, 13);  // a match in the middle is selected
        set_text_quietly("gamma");
        if (row.backward)
            QTest::mouseClick(button("Previous"), Qt::LeftButton);
        else
            QTest::keyClick(bar->input, Qt::Key_Return);
        EXPECT_EQ(bar->status->text(), "No matches");
        EXPECT_FALSE(cursor().hasSelection());
        // So that the text typed back finds that match again.
        EXPECT_EQ(cursor().position(), 9);
    }
}

TEST_F(FindBarTest, TypingAnAbsentTextReportsNoMatches) {
    bar->open_bar();
    // The first four letters select the match at 0 and the "m" then leaves nothing to find, so a
    // selection made along the way has to be dropped as well.
    QTest::keyClicks(bar->input, "betamax");
    EXPECT_EQ(bar->status->text(), "No matches");
    EXPECT_FALSE(cursor().hasSelection());
    EXPECT_EQ(cursor().position(), 0);
}

// The case-blind matches are 0, 9, 18 and 34 and the exact one is 18. Ticking the box must
// therefore go from 0 to 18 and clearing it from 18 to 34, with no key or button in between to
// start the search.
TEST_F(FindBarTest, MatchCaseTogglesSearchOnwardAtOnce) {
    const std::vector<int> any_case = starts_of("BETA", Qt::CaseInsensitive);
    const std::vector<int> exact = starts_of("BETA", Qt::CaseSensitive);
    ASSERT_EQ(exact.size(), 1u);
    ASSERT_EQ(exact[0], any_case[2]);  // the case-blind next match ("Beta") lies before it
    bar->open_bar();
    bar->input->setText("BETA");
    ASSERT_EQ(cursor().selectionStart(), any_case[0]);

    QTest::mouseClick(bar->match_case, Qt::LeftButton);
    ASSERT_TRUE(bar->match_case->isChecked());
    EXPECT_EQ(cursor().selectionStart(), exact[0]);
    EXPECT_EQ(cursor().selectedText(), "BETA");

    QTest::mouseClick(bar->match_case, Qt::LeftButton);
    ASSERT_FALSE(bar->match_case->isChecked());
    EXPECT_EQ(cursor().selectionStart(), any_case[3]);  // onward from "BETA", not from the top
    EXPECT_EQ(cursor().selectedText(), "beta");
}

TEST_F(FindBarTest, ClearingTheInputDropsTheHighlightAndTheStatus) {
    bar->open_bar();
    QTest::keyClicks(bar->input, "three");
    ASSERT_TRUE(cursor().hasSelection());
    // "three" covers 23 to 28, so clearing must leave a bare cursor at 28 and not send it back to
    // the top.
    const int match_end = cursor().selectionEnd();
    bar->input->clear();
    EXPECT_FALSE(cursor().hasSelection());
    EXPECT_EQ(cursor().position(), match_end);

    QTest::keyClicks(bar->input, "absent");
    ASSERT_EQ(bar->status->text(), "No matches");
    // Selecting everything and deleting it empties the input through its key handling, a different
    // route from clear() above.
    QTest::keyClick(bar->input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(bar->input, Qt::Key_Backspace);
    ASSERT_TRUE(bar->input->text().isEmpty());
    EXPECT_EQ(bar->status->text(), QString());
}

TEST_F(FindBarTest, ReopeningSelectsTheOldTextAndFindsItsNextMatch) {
    const std::vector<int> starts = starts_of("beta", Qt::CaseInsensitive);
    bar->open_bar();
    bar->input->setText("beta");
    ASSERT_EQ(cursor().selectionStart(), starts[0]);
    bar->close_bar();
    ASSERT_FALSE(cursor().hasSelection());

    bar->open_bar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->input->hasFocus());
    EXPECT_EQ(bar->input->selectedText(), "beta");
    // Expecting 9 and not 0 pins that reopening goes on from the earlier match instead of finding
    // it again.
    EXPECT_EQ(cursor().selectionStart(), starts[1]);
}

TEST_F(FindBarTest, ClosingHidesTheBarAndHandsTheFocusToTheViewer) {
    struct Case {
        const char* name;
        std::function<void(FindBar*)> close;
    };
    // The second row takes whichever tool button findChild returns, so it relies on that being the
    // one that closes the bar.
    const std::vector<Case> cases = {
        {"Esc in the input", [](FindBar* b) { QTest::keyClick(b->input, Qt::Key_Escape); }},
        {"the close button",
         [](FindBar* b) { QTest::mouseClick(b->findChild<QToolButton*>(), Qt::LeftButton); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        bar->open_bar();
        // In the second round the input still holds "absent", so setText changes nothing and emits
        // no signal. The status must then come from open_bar searching for the kept text.
        bar->input->setText("absent");
        ASSERT_EQ(bar->status->text(), "No matches");
        place_cursor(9, 13);  // text the user selected in the page
        ASSERT_TRUE(bar->input->hasFocus());

        row.close(bar);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_TRUE(viewer->hasFocus());
        EXPECT_FALSE(cursor().hasSelection());
        EXPECT_EQ(bar->status->text(), QString());
        EXPECT_EQ(bar->input->text(), "absent");  // kept for the next opening
    }
}

TEST_F(FindBarTest, KeysOtherThanEscPassOnToTheWindow) {
    bar->open_bar();
    // Sent to the bar itself, past the input. A key event starts out accepted and travels up
    // through the parents, so finding it ignored afterwards shows that neither the bar nor the
    // host took it.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &up);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(up.isAccepted());  // left for the parent's handling

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(FindBarTest, TypingGrowsTheMatchInPlaceWhileItStillMatches) {
    viewer->setHtml("<p>block quote</p><p>code blocks</p><p>a block</p>");
    const std::vector<int> starts = starts_of("block", Qt::CaseInsensitive);
    ASSERT_EQ(starts.size(), 3u);
    bar->open_bar();
    QTest::keyClicks(bar->input, "block");
    EXPECT_EQ(cursor().selectionStart(), starts[0]);
    EXPECT_EQ(cursor().selectedText(), "block");
    QTest::keyClick(bar->input, Qt::Key_Return);  // stepping still moves on
    EXPECT_EQ(cursor().selectionStart(), starts[1]);
    QTest::keyClicks(bar->input, "s");  // "blocks": the current match still fits
    EXPECT_EQ(cursor().selectionStart(), starts[1]);
    EXPECT_EQ(cursor().selectedText(), "blocks");
    // A typo and its correction come back to the same match, not the first on the page.
    QTest::keyClick(bar->input, Qt::Key_Backspace);
    QTest::keyClicks(bar->input, "x");
    ASSERT_EQ(bar->status->text(), "No matches");
    QTest::keyClick(bar->input, Qt::Key_Backspace);
    EXPECT_EQ(cursor().selectionStart(), starts[1]);
    EXPECT_EQ(cursor().selectedText(), "block");
}

TEST_F(FindBarTest, WithTheCursorOutOfViewTheSearchStartsAtTheEdgeOfTheView) {
    struct Case {
        const char* name;
        bool backward;
    };
    show_long_page();
    const std::vector<int> starts = starts_of("word", Qt::CaseInsensitive);
    for (const Case& row : {Case{"forward from the first line in view", false},
                            Case{"backward from the last line in view", true}}) {
        SCOPED_TRACE(row.name);
        bar->open_bar();
        set_text_quietly("word");
        viewer->moveCursor(QTextCursor::Start);  // clicked near the top, then scrolled away
        // Moving the scroll bar leaves the text cursor at the top of the page, now out of view.
        scroll()->setValue(scroll()->maximum() / 2);
        std::vector<int> visible;
        for (int start : starts)
            if (in_view(start)) visible.push_back(start);
        // With three matches in view the first and the last are at least two apart, so the
        // tolerance of one below cannot let a search in the wrong direction pass.
        ASSERT_GE(visible.size(), 3u);
        const int scrolled = scroll()->value();

        if (row.backward)
            bar->find_previous();
        else
            bar->find_next();
        const int expected = row.backward ? visible.back() : visible.front();
        // The match in the line cut by the view's edge may be the one found.
        const auto found = std::find(starts.begin(), starts.end(), cursor().selectionStart());
        ASSERT_NE(found, starts.end());
        // Compares places in the list of matches, not document positions: the match found may be
        // the expected one or its direct neighbour.
        EXPECT_LE(std::abs(std::distance(std::find(starts.begin(), starts.end(), expected), found)),
                  1);
        // The match lies at the edge of the view, so showing it may shift the page a little, but
        // by no more than a quarter of the view.
        EXPECT_LE(std::abs(scroll()->value() - scrolled), viewer->viewport()->height() / 4);
        bar->close_bar();
    }
}

TEST_F(FindBarTest, AFailedSearchKeepsTheScrollPosition) {
    show_long_page();
    for (const bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "Previous" : "typing");
        bar->open_bar();
        scroll()->setValue(scroll()->maximum() / 2);
        const int scrolled = scroll()->value();
        if (backward) {
            set_text_quietly("absent");
            bar->find_previous();
        } else {
            bar->input->clear();
            QTest::keyClicks(bar->input, "absent");
        }
        EXPECT_EQ(bar->status->text(), "No matches");
        EXPECT_FALSE(cursor().hasSelection());
        EXPECT_EQ(scroll()->value(), scrolled);
        bar->close_bar();
    }
}

TEST_F(FindBarTest, TheCountShowsWhichMatchIsSelectedAndHowManyThePageHolds) {
    EXPECT_EQ(bar->count->objectName(), "findCount");
    bar->open_bar();
    QTest::keyClicks(bar->input, "beta");
    EXPECT_EQ(shown_count(), "1 of 4");
    EXPECT_EQ(bar->status->text(), QString());
    QTest::keyClick(bar->input, Qt::Key_Return);
    EXPECT_EQ(shown_count(), "2 of 4");
    // The first call goes from match 2 to match 1, the second around the start to match 4.
    bar->find_previous();
    bar->find_previous();
    EXPECT_EQ(shown_count(), "4 of 4");

    // The exact matches are 0 and 34. The search goes on from the selected 34, wraps to 0 and so
    // shows number 1 of 2.
    QTest::mouseClick(bar->match_case, Qt::LeftButton);  // only "beta" twice
    EXPECT_EQ(shown_count(), "1 of 2");

    // Loading a page drops the selection, so the label gives the bare total until a step selects a
    // match again.
    viewer->setHtml("<p>beta</p><p>beta beta</p>");  // a new page while the bar is open
    QCoreApplication::processEvents();
    EXPECT_EQ(shown_count(), "3 matches");
    bar->find_next();
    EXPECT_EQ(shown_count(), "1 of 3");
    auto* swapped = new QTextDocument(viewer);  // the window swaps in smaller pages whole
    swapped->setHtml("<p>beta</p>");
    // This replaces the document object and not just its content, so a bar that listened only to
    // the earlier document would keep the old count.
    viewer->setDocument(swapped);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown_count(), "1 match");

    // Typed after the kept text, so the search is for "betax".
    QTest::keyClicks(bar->input, "x");
    EXPECT_EQ(bar->status->text(), "No matches");
    EXPECT_EQ(shown_count(), QString());
    bar->input->clear();
    EXPECT_EQ(shown_count(), QString());
    EXPECT_EQ(bar->status->text(), QString());
}

TEST_F(FindBarTest, EveryMatchInViewIsMarkedAndTheMarksGoWithTheBar) {
    const std::vector<int> starts = starts_of("beta", Qt::CaseInsensitive);
    bar->open_bar();
    QTest::keyClicks(bar->input, "beta");
    EXPECT_EQ(marked(), starts);
    QTest::keyClick(bar->input, Qt::Key_Return);  // the mark moves off the selected match
    EXPECT_EQ(cursor().selectionStart(), starts[1]);
    EXPECT_EQ(marked(), starts);

    bar->close_bar();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->marks->starts().empty());
    EXPECT_EQ(shown_count(), QString());
}

// On screen, in the light and the dark page's colours: a marked match keeps the page's own
// text colour, on a ground of its own that text reads on, and the text beside it is unmarked.
TEST_F(FindBarTest, MarkedTextKeepsThePageColoursAndReadsInBothThemes) {
    struct Theme {
        const char* name;
        QColor ground;
        QColor text;
    };
    const std::vector<Theme> themes = {
        {"light", QColor(Qt::white), QColor(0x1f, 0x23, 0x28)},
        {"dark", folvane::page_theme::DARK_PAGE, folvane::page_theme::DARK_TEXT},
    };
    const std::vector<int> starts = starts_of("beta", Qt::CaseInsensitive);
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        QPalette palette = viewer->palette();
        palette.setColor(QPalette::Base, theme.ground);
        palette.setColor(QPalette::Text, theme.text);
        viewer->setPalette(palette);
        bar->open_bar();
        bar->input->clear();
        viewer->moveCursor(QTextCursor::Start);
        QTest::keyClicks(bar->input, "beta");  // the first match is selected, the second marked
        ASSERT_EQ(cursor().selectionStart(), starts[0]);
        QCoreApplication::processEvents();

        const QImage shot = viewer->grab().toImage();
        const QPoint viewport_at = viewer->viewport()->geometry().topLeft();
        // The colours of the page's text from `from` to `to`: the commonest, the ground, and
        // the one that stands out most from it, the core of a glyph.
        const auto colours = [&](int from, int to) {
            QTextCursor at(viewer->document());
            at.setPosition(from);
            const QRect start = viewer->cursorRect(at);
            at.setPosition(to);
            const QRect area =
                QRect(start.topLeft(), QPoint(viewer->cursorRect(at).left() - 1, start.bottom()))
                    .translated(viewport_at);
            QHash<QRgb, int> seen;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) ++seen[shot.pixel(x, y)];
            QRgb ground = 0;
            for (auto it = seen.begin(); it != seen.end(); ++it)
                if (it.value() > seen.value(ground)) ground = it.key();
            QColor glyph(ground);
            for (auto it = seen.begin(); it != seen.end(); ++it)
                if (folvane::page_theme::contrast(QColor(it.key()), QColor(ground)) >
                    folvane::page_theme::contrast(glyph, QColor(ground)))
                    glyph = QColor(it.key());
            return std::pair{QColor(ground), glyph};
        };
        const auto [mark, marked_text] = colours(starts[1], starts[1] + 4);
        const std::string seen =
            marked_text.name().toStdString() + " on " + mark.name().toStdString();
        const int difference = std::abs(mark.red() - theme.ground.red()) +
                               std::abs(mark.green() - theme.ground.green()) +
                               std::abs(mark.blue() - theme.ground.blue());
        EXPECT_GE(difference, 60) << seen;  // the mark stands out from the page
        EXPECT_GE(folvane::page_theme::contrast(marked_text, mark),
                  folvane::page_theme::READABLE_CONTRAST)
            << seen;
        // Light text stays light on the dark page, dark text dark on the light one.
        EXPECT_EQ(marked_text.lightness() > mark.lightness(), theme.text.lightness() > 128) << seen;
        EXPECT_EQ(colours(starts[1] - 4, starts[1] - 1).first, theme.ground);  // "one " before it
        bar->close_bar();
    }
}

TEST_F(FindBarTest, OnALongPageTheMarksCoverTheViewAndFollowIt) {
    show_long_page(2000);
    // A narrow table first: beside it Qt's hit test answers with the page's end.
    viewer->setHtml("<table border=1><tr><td>key</td></tr></table>" + viewer->toHtml());
    QCoreApplication::processEvents();
    const std::vector<int> starts = starts_of("word", Qt::CaseInsensitive);
    bar->open_bar();
    QTest::keyClicks(bar->input, "word");
    // The count covers the whole page, even though the marks checked below are limited to the
    // surroundings of the view.
    EXPECT_EQ(shown_count(), QStringLiteral("1 of %1").arg(starts.size()));
    for (const int value : {0, scroll()->maximum() / 3, scroll()->maximum()}) {
        SCOPED_TRACE(value);
        scroll()->setValue(value);
        const std::vector<int> marks = marked();
        EXPECT_LT(marks.size(), starts.size() / 4);  // only around the view
        for (int start : starts) {
            if (in_view(start)) {
                EXPECT_TRUE(std::binary_search(marks.begin(), marks.end(), start)) << start;
            }
        }
    }
}

TEST_F(FindBarTest, MatchesInATallTableAreMarkedOnAPartlyLaidOutPage) {
    // The band marked around the view ends beside a narrow table taller than the view, where
    // Qt's hit test answers from the table's start (left of it), its end (right of it) or the
    // end of what is laid out.
    QString html;
    // These paragraphs supply matches 0 to 99, the 80 table cells 100 to 179, and the paragraphs
    // after the table the rest. That makes starts[100] the first cell.
    for (int i = 0; i < 100; ++i) html += QStringLiteral("<p>Line %1 holds a word.</p>").arg(i);
    html += QStringLiteral("<table border=1>");
    for (int row = 0; row < 80; ++row) html += QStringLiteral("<tr><td>word %1</td></tr>").arg(row);
    html += QStringLiteral("</table>");
    for (int i = 0; i < 20000; ++i) html += QStringLiteral("<p>Line %1 holds a word.</p>").arg(i);
    viewer->setHtml(html);
    const std::vector<int> starts = starts_of("word", Qt::CaseInsensitive);
    bar->open_bar();
    set_text_quietly(QStringLiteral("word"));
    bar->find_next();

    QTextCursor first_cell(viewer->document());
    first_cell.setPosition(starts[100]);
    // The block's top is in document coordinates, so it can be compared with scroll bar values.
    const double table_top =
        viewer->document()->documentLayout()->blockBoundingRect(first_cell.block()).top();
    // Layout advances as events are handled, and the scroll range grows with it. The loop waits
    // until the table can be scrolled to and gives up after 1000 turns.
    for (int turn = 0; turn < 1000 && scroll()->maximum() < table_top; ++turn)
        QCoreApplication::processEvents();
    // A block without lines has not been laid out. If the page's end were already done, the partly
    // laid out state this test is about would be gone.
    ASSERT_FALSE(viewer->document()->lastBlock().layout()->lineCount() > 0);
    const int view_height = viewer->viewport()->height();
    // The table's first rows in view, at a few heights (each lands the band's end elsewhere
    // beside the table); from the page's top each time, so that the marks are made afresh.
    for (int shift = 0; shift < view_height / 2; shift += view_height / 8) {
        SCOPED_TRACE(shift);
        scroll()->setValue(0);
        marked();
        scroll()->setValue(static_cast<int>(table_top) - view_height / 2 + shift);
        const std::vector<int> marks = marked();
        int visible_in_table = 0;
        for (int start : starts) {
            if (!in_view(start)) continue;
            // The comparison adds 1 for a match at or after the first cell. The final check on
            // this sum keeps a round from passing without table rows in view.
            visible_in_table += start >= starts[100];
            EXPECT_TRUE(std::binary_search(marks.begin(), marks.end(), start)) << start;
        }
        EXPECT_GE(visible_in_table, 3);
    }
}

TEST_F(FindBarTest, MarkingALargePageLeavesItsLayoutToQtsSteps) {
    // Big enough that Qt lays it out in steps between events, not at once.
    show_long_page(60000);
    const QTextDocument& page = *viewer->document();
    const auto last_laid_out = [&page] { return page.lastBlock().layout()->lineCount() > 0; };
    ASSERT_FALSE(last_laid_out());
    const std::vector<int> starts = starts_of("word", Qt::CaseInsensitive);
    bar->open_bar();
    QTest::keyClicks(bar->input, "word");
    const std::vector<int> marks = marked();
    // Asked before the loop below, because in_view requests a rectangle for matches down to the
    // page's end, which can itself make Qt lay the page out that far.
    EXPECT_FALSE(last_laid_out());
    int visible = 0;
    for (int start : starts) {
        if (!in_view(start)) continue;
        ++visible;
        EXPECT_TRUE(std::binary_search(marks.begin(), marks.end(), start)) << start;
    }
    EXPECT_GE(visible, 3);
}

TEST_F(FindBarTest, WindowStyleSheetSelectsTheBarByItsClassName) {
    EXPECT_STREQ(bar->metaObject()->className(), "FindBar");
    host.setStyleSheet("FindBar { background: #f6f8fa; }");
    bar->open_bar();
    QCoreApplication::processEvents();
    const QImage shot = host.grab().toImage();
    // Inside the bar's left margin, where none of its children paints.
    const QPoint margin = bar->mapTo(&host, QPoint(2, bar->height() / 2));
    // The pixel is checked as well as the class name, because a matching selector alone does not
    // make a custom widget paint its background.
    EXPECT_EQ(shot.pixelColor(margin), QColor("#f6f8fa"));
}

}  // namespace
