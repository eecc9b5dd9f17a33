// The find bar on a page whose count takes more than one turn of the event loop: the count
// goes on turn by turn, shown as it grows, while steps and typing go on at once.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>
#include <vector>

#include "find_bar.h"
#include "find_matches.h"

namespace {

class FindBarCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&host);
        viewer = new QTextBrowser(&host);
        bar = new FindBar(viewer, &host);
        layout->addWidget(bar);
        layout->addWidget(viewer);
        // Some 6 Mi characters with a "beta" in every line: several turns' counting.
        const QString line = QStringLiteral("alpha beta gamma delta ").repeated(40);
        viewer->setPlainText((line + '\n').repeated(6600));
        bar->hide();
        host.resize(600, 300);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // One turn of the event loop, then the count as shown.
    QString count_after_a_turn() const {
        QCoreApplication::processEvents();
        return bar->count->text();
    }

    QTextCursor cursor() const { return viewer->textCursor(); }

    QWidget host;
    QTextBrowser* viewer = nullptr;
    FindBar* bar = nullptr;
};

TEST_F(FindBarCountTest, TheCountGoesOnOverTurnsAndSettlesWhereAOnePassCountDoes) {
    PageMatches one_pass;
    one_pass.update(*viewer->document(), QStringLiteral("beta"), Qt::CaseInsensitive);
    const std::vector<int> starts = one_pass.starts();
    ASSERT_EQ(starts.size(), 40u * 6600u);

    bar->open_bar();
    QTest::keyClicks(bar->input, "beta");  // each letter begins a count, none counts it all
    ASSERT_EQ(cursor().selectionStart(), starts.front());
    const QString first = count_after_a_turn();
    EXPECT_TRUE(first.startsWith("1 of ") && first.endsWith("+")) << first.toStdString();

    // Steps don't wait for the count: back from the first match to the page's last one, far
    // past what is counted, and on again to the first.
    bar->find_previous();
    EXPECT_EQ(cursor().selectionStart(), starts.back());
    EXPECT_EQ(cursor().selectedText(), "beta");
    EXPECT_TRUE(count_after_a_turn().endsWith("+ matches")) << bar->count->text().toStdString();
    bar->find_next();
    EXPECT_EQ(cursor().selectionStart(), starts.front());
    bar->find_next();
    EXPECT_EQ(cursor().selectionStart(), starts[1]);

    int turns = 0;
    while (bar->count->text().contains("+") && turns < 100) {
        const QString before = bar->count->text();
        ++turns;
        EXPECT_NE(count_after_a_turn(), before) << "the count grows turn by turn";
    }
    EXPECT_GE(turns, 3);
    EXPECT_EQ(bar->count->text(), QStringLiteral("2 of %1").arg(starts.size()));
    bar->find_previous();
    bar->find_previous();
    EXPECT_EQ(cursor().selectionStart(), starts.back());
    EXPECT_EQ(count_after_a_turn(), QStringLiteral("%1 of %1").arg(starts.size()));
}

TEST_F(FindBarCountTest, AMissingWordEndsItsCountInOneSearch) {
    bar->open_bar();
    QTest::keyClicks(bar->input, "betamax");
    EXPECT_EQ(bar->status->text(), "No matches");
    EXPECT_EQ(count_after_a_turn(), QString());
    // A letter taken back finds the word again, counted anew.
    QTest::keyClick(bar->input, Qt::Key_Backspace);
    QTest::keyClick(bar->input, Qt::Key_Backspace);
    QTest::keyClick(bar->input, Qt::Key_Backspace);
    EXPECT_EQ(bar->status->text(), QString());
    EXPECT_EQ(cursor().selectedText(), "beta");
    EXPECT_TRUE(count_after_a_turn().endsWith("+")) << bar->count->text().toStdString();
}

}  // namespace
