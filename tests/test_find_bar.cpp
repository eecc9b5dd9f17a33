#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "find_bar.h"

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
        bar->hide();
        host.resize(600, 300);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }

    // Where the viewer's text holds `needle`, worked out apart from QTextDocument::find.
    std::vector<int> starts_of(const QString& needle, Qt::CaseSensitivity cs) const {
        const QString text = viewer->toPlainText();
        std::vector<int> starts;
        for (qsizetype at = text.indexOf(needle, 0, cs); at >= 0;
             at = text.indexOf(needle, at + 1, cs))
            starts.push_back(static_cast<int>(at));
        return starts;
    }

    QPushButton* button(const QString& text) const {
        for (auto* candidate : bar->findChildren<QPushButton*>())
            if (candidate->text() == text) return candidate;
        return nullptr;
    }

    QTextCursor cursor() const { return viewer->textCursor(); }
    int document_end() const {
        QTextCursor end(viewer->document());
        end.movePosition(QTextCursor::End);
        return end.position();
    }

    // Puts `text` in the input without the search that typing would run.
    void set_text_quietly(const QString& text) {
        const QSignalBlocker blocker(bar->input);
        bar->input->setText(text);
    }

    void place_cursor(int anchor, int position) {
        QTextCursor moved(viewer->document());
        moved.setPosition(anchor);
        moved.setPosition(position, QTextCursor::KeepAnchor);
        viewer->setTextCursor(moved);
    }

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
        viewer->moveCursor(QTextCursor::Start);
        bar->open_bar();
        ASSERT_EQ(cursor().selectionStart(), starts[0]);
        for (std::size_t step = 1; step <= starts.size(); ++step) {
            trigger.step();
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
    bar->input->setText("beta");
    ASSERT_EQ(cursor().selectionStart(), starts.front());

    QTest::mouseClick(button("Previous"), Qt::LeftButton);
    EXPECT_EQ(cursor().selectionStart(), starts.back());
    EXPECT_EQ(bar->status->text(), QString());

    QTest::mouseClick(button("Previous"), Qt::LeftButton);
    EXPECT_EQ(cursor().selectionStart(), starts[starts.size() - 2]);
}

TEST_F(FindBarTest, AbsentTextReportsNoMatchesAndParksTheCursorAtTheFarEnd) {
    struct Case {
        const char* name;
        bool backward;
    };
    for (const Case& row :
         {Case{"forward parks at the start", false}, Case{"backward parks at the end", true}}) {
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
        EXPECT_EQ(cursor().position(), row.backward ? document_end() : 0);
    }
}

TEST_F(FindBarTest, TypingAnAbsentTextReportsNoMatches) {
    bar->open_bar();
    QTest::keyClicks(bar->input, "betamax");
    EXPECT_EQ(bar->status->text(), "No matches");
    EXPECT_FALSE(cursor().hasSelection());
    EXPECT_EQ(cursor().position(), 0);
}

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
    const int match_end = cursor().selectionEnd();
    bar->input->clear();
    EXPECT_FALSE(cursor().hasSelection());
    EXPECT_EQ(cursor().position(), match_end);

    QTest::keyClicks(bar->input, "absent");
    ASSERT_EQ(bar->status->text(), "No matches");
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
    EXPECT_EQ(cursor().selectionStart(), starts[1]);
}

TEST_F(FindBarTest, ClosingHidesTheBarAndHandsTheFocusToTheViewer) {
    struct Case {
        const char* name;
        std::function<void(FindBar*)> close;
    };
    const std::vector<Case> cases = {
        {"Esc in the input", [](FindBar* b) { QTest::keyClick(b->input, Qt::Key_Escape); }},
        {"the close button",
         [](FindBar* b) { QTest::mouseClick(b->findChild<QToolButton*>(), Qt::LeftButton); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        bar->open_bar();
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
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &up);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(up.isAccepted());  // left for the parent's handling

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(FindBarTest, WindowStyleSheetSelectsTheBarByItsClassName) {
    EXPECT_STREQ(bar->metaObject()->className(), "FindBar");
    host.setStyleSheet("FindBar { background: #f6f8fa; }");
    bar->open_bar();
    QCoreApplication::processEvents();
    const QImage shot = host.grab().toImage();
    // Inside the bar's left margin, where none of its children paints.
    const QPoint margin = bar->mapTo(&host, QPoint(2, bar->height() / 2));
    EXPECT_EQ(shot.pixelColor(margin), QColor("#f6f8fa"));
}

}  // namespace
