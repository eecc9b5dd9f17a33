#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextLayout>
#include <QWheelEvent>
#include <functional>
#include <string>

#include "page_look.h"
#include "page_position.h"
#include "staged_relayout.h"
#include "window_test_support.h"

namespace {

using namespace window_test;

// Paragraphs that wrap to a few lines, so a new width moves every line below the top, each
// opening with its number.
QByteArray wrapped_paragraphs(int count) {
    QByteArray text;
    for (int p = 0; p < count; ++p) {
        text += "Paragraph " + QByteArray::number(p) + " opens";
        for (int w = 0; w < 40; ++w) text += " wording";
        text += ".\n\n";
    }
    return text;
}

// The reader's place: the first position on the view's top line, and the paragraph holding it.
struct Place {
    int position = 0;
    std::string paragraph;
};

Place place_at_top(const folvane::MainWindow& window) {
    const int position = folvane::first_position_on_line(*window.viewer, 0);
    const QTextBlock block = window.viewer->document()->findBlock(position);
    return {position, block.text().section(' ', 0, 1).toStdString()};
}

// How far down the page is laid out. Qt lays a page out from its top, so the blocks laid out
// are the first ones.
double laid_out_bottom(const QTextDocument& page) {
    const int low = folvane::blocks_laid_out(page);
    if (low == 0) return 0;
    return page.documentLayout()->blockBoundingRect(page.findBlockByNumber(low - 1)).bottom();
}

// The line holding `position` is the view's top line: it starts at the top or a little above.
bool line_at_top(const folvane::MainWindow& window, int position) {
    const QRect line = rect_in_viewport(window, position);
    return line.top() <= 0 && line.bottom() >= 0;
}

class RelayoutTest : public WindowTest {
protected:
    // A shown window with a page of `paragraphs`, its view's top `paragraph` lines down into it.
    std::unique_ptr<folvane::MainWindow> window_at(int paragraphs, int paragraph) {
        auto window = make_window(true);
        window->resize(1400, 800);
        window->load_file(write("page.md", wrapped_paragraphs(paragraphs)));
        QTest::qWait(20);
        QTextDocument* page = window->viewer->document();
        const QString opening = QStringLiteral("Paragraph %1 ").arg(paragraph);
        QTextBlock block = page->begin();
        while (block.isValid() && !block.text().startsWith(opening)) block = block.next();
        EXPECT_TRUE(block.isValid()) << opening.toStdString();
        // Into the paragraph's second line, so the view's top cuts through a line.
        const double top = page->documentLayout()->blockBoundingRect(block).top();
        EXPECT_GE(block.layout()->lineCount(), 2);
        const double y = top + block.layout()->lineAt(1).y() + 5;
        const double laid_out = folvane::lay_out_down_to(*page, y + 2000);
        emit page->documentLayout()->documentSizeChanged(QSizeF(page->textWidth(), laid_out));
        scroll_bar(*window)->setValue(static_cast<int>(y));
        QTest::qWait(20);
        return window;
    }
};

struct Rewrap {
    const char* name;
    std::function<void(folvane::MainWindow&, double base)> change;
};

class LargePageRewrapTest : public RelayoutTest, public ::testing::WithParamInterface<Rewrap> {};

// The whole page above the place is laid out again, but not in the turn of the change, nor in
// the paint after it; once the events have run the reader is where they were.
TEST_P(LargePageRewrapTest, KeepsTheTextAtTheTopAndLaysOutOverSeveralTurns) {
    auto window = window_at(1400, 1300);
    const Place before = place_at_top(*window);
    ASSERT_GE(before.position, folvane::StagedRelayout::STAGED_MIN_CHARS)
        << "far enough down to be costly";
    ASSERT_EQ(before.paragraph, "Paragraph 1300");
    const double base = folvane::page_look::point_size(window->viewer->font());

    const int offset = scroll_bar(*window)->value();
    const QImage shown = screenshot(*window);
    GetParam().change(*window, base);
    window->repaint();
    EXPECT_LT(laid_out_bottom(*window->viewer->document()), offset / 2)
        << "laid out down to the view in the change's own turn";
    // Meanwhile the page in view is the one the reader saw, as far as it still fits.
    const QWidget* view = window->viewer->viewport();
    const QRect kept(view->mapTo(window.get(), QPoint(0, 0)), view->size());
    EXPECT_EQ(screenshot(*window).copy(kept), shown.copy(kept));

    EXPECT_TRUE(QTest::qWaitFor([&] { return line_at_top(*window, before.position); }, 20000));
    EXPECT_EQ(place_at_top(*window).paragraph, before.paragraph);
}

INSTANTIATE_TEST_SUITE_P(WidthAndSize, LargePageRewrapTest,
                         ::testing::Values(Rewrap{"narrower, margins and all",
                                                  [](folvane::MainWindow& window, double) {
                                                      window.viewer->resize(
                                                          window.viewer->width() - 500,
                                                          window.viewer->height());
                                                  }},
                                           Rewrap{"zoomed in",
                                                  [](folvane::MainWindow& window, double base) {
                                                      folvane::page_look::zoom_by(*window.viewer,
                                                                                  base, 3);
                                                  }}),
                         case_name<Rewrap>);

// Ctrl+wheel over the page while it is laid out again zooms as ever, and a resize after it;
// the place is still the one the reader left.
TEST_F(RelayoutTest, MoreChangesMeanwhileStillEndAtTheFirstPlace) {
    auto window = window_at(1400, 1300);
    const Place before = place_at_top(*window);
    const double base = folvane::page_look::point_size(window->viewer->font());
    folvane::page_look::zoom_by(*window->viewer, base, 2);
    QWidget* const view = window->viewer->viewport();
    const QPoint centre = view->mapTo(window.get(), view->rect().center());
    QWidget* const under_pointer = window->childAt(centre);
    ASSERT_NE(under_pointer, nullptr);
    const QPointF at = under_pointer->mapFrom(window.get(), centre);
    QWheelEvent notch(at, under_pointer->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(under_pointer, &notch);
    EXPECT_DOUBLE_EQ(folvane::page_look::point_size(window->viewer->font()), base + 3);
    window->viewer->resize(window->viewer->width() - 300, window->viewer->height());

    EXPECT_TRUE(QTest::qWaitFor([&] { return line_at_top(*window, before.position); }, 20000));
    EXPECT_EQ(place_at_top(*window).paragraph, before.paragraph);
}

// A link followed or a match found while the page is laid out again: the view goes there and
// stays, rather than back to where the reader was.
TEST_F(RelayoutTest, GoingElsewhereMeanwhileStaysThere) {
    auto window = window_at(1400, 1300);
    const double base = folvane::page_look::point_size(window->viewer->font());
    folvane::page_look::zoom_by(*window->viewer, base, 2);
    QTextDocument* page = window->viewer->document();
    QTextBlock block = page->begin();
    while (block.isValid() && !block.text().startsWith(QStringLiteral("Paragraph 20 ")))
        block = block.next();
    QTextCursor cursor(page);
    cursor.setPosition(block.position());
    window->viewer->setTextCursor(cursor);
    window->viewer->ensureCursorVisible();
    const int went = scroll_bar(*window)->value();
    ASSERT_GT(went, 0);

    QTest::qWait(3000);
    EXPECT_EQ(scroll_bar(*window)->value(), went);
    EXPECT_TRUE(
        window->viewer->viewport()->rect().contains(rect_in_viewport(*window, block.position())));
}

TEST_F(RelayoutTest, ASmallPageRewrapsAtOnceAndKeepsThePlace) {
    auto window = window_at(60, 50);
    const Place before = place_at_top(*window);
    ASSERT_LT(before.position, folvane::StagedRelayout::STAGED_MIN_CHARS);
    const int width = window->viewer->viewport()->width() - 500;
    window->viewer->resize(window->viewer->width() - 500, window->viewer->height());

    // Laid out at the new width down to the view, in the resize's own turn.
    const QTextDocument* page = window->viewer->document();
    EXPECT_EQ(page->textWidth(), width);
    const int offset = scroll_bar(*window)->value();
    EXPECT_GT(offset, 0) << "the view is not held at the top";
    EXPECT_GE(laid_out_bottom(*page), offset + window->viewer->viewport()->height());

    QCoreApplication::processEvents();
    EXPECT_TRUE(line_at_top(*window, before.position));
    EXPECT_EQ(place_at_top(*window).paragraph, before.paragraph);
}

// A large page read again while the reader is far down, up to the turn its new page is swapped
// in; the view as it was before, and where it was.
struct SwappedReload {
    std::unique_ptr<folvane::MainWindow> window;
    int offset = 0;
    QRect kept;  // the viewport, in the window
    QImage shown;
};

class LargeReloadTest : public RelayoutTest {
protected:
    SwappedReload reload_far_down() {
        SwappedReload reload;
        reload.window = window_at(8000, 7000);
        folvane::MainWindow& window = *reload.window;
        EXPECT_GE(place_at_top(window).position, folvane::StagedRelayout::STAGED_MIN_CHARS);
        reload.offset = scroll_bar(window)->value();
        const QWidget* view = window.viewer->viewport();
        reload.kept = QRect(view->mapTo(&window, QPoint(0, 0)), view->size());
        reload.shown = screenshot(window).copy(reload.kept);
        const QTextDocument* const before = window.viewer->document();
        // A paragraph more at the top moves every line below it.
        write("page.md", "New opening.\n\n" + wrapped_paragraphs(8000));
        QElapsedTimer waited;
        waited.start();
        while (window.viewer->document() == before && waited.elapsed() < 60'000)
            QCoreApplication::processEvents();
        EXPECT_NE(window.viewer->document(), before);
        return reload;
    }
};

// Qt lays the new page out from its top, which goes on over several turns under the view as the
// reader saw it, and ends at the same offset.
TEST_F(LargeReloadTest, IsLaidOutDownToThePlaceOverSeveralTurnsAfterTheSwap) {
    SwappedReload reload = reload_far_down();
    folvane::MainWindow& window = *reload.window;
    EXPECT_LT(laid_out_bottom(*window.viewer->document()), reload.offset / 2)
        << "laid out down to the place in the swap's own turn";
    EXPECT_EQ(screenshot(window).copy(reload.kept), reload.shown);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !folvane::StagedRelayout::of(*window.viewer).busy(); },
                                20000));
    EXPECT_EQ(scroll_bar(window)->value(), reload.offset);
    EXPECT_GE(laid_out_bottom(*window.viewer->document()),
              reload.offset + window.viewer->viewport()->height());
    EXPECT_NE(screenshot(window).copy(reload.kept), reload.shown) << "the new page is on screen";
}

struct Interruption {
    const char* name;
    bool opens_another;  // else the view is sent elsewhere on the page
};

class LargeReloadInterruptedTest : public LargeReloadTest,
                                   public ::testing::WithParamInterface<Interruption> {};

// Another document opened, or the view sent elsewhere, before the new page is laid out down to
// the place: the picture goes at once, and the view stays where that put it.
TEST_P(LargeReloadInterruptedTest, EndsTheHoldWhereTheViewWasSent) {
    SwappedReload reload = reload_far_down();
    folvane::MainWindow& window = *reload.window;
    ASSERT_TRUE(folvane::StagedRelayout::of(*window.viewer).busy());
    const int expected = GetParam().opens_another ? 0 : 120;
    if (GetParam().opens_another) {
        window.load_file(write("other.md", "# Other\n"));
    } else {
        scroll_bar(window)->setValue(expected);
    }
    EXPECT_FALSE(folvane::StagedRelayout::of(*window.viewer).busy());
    EXPECT_NE(screenshot(window).copy(reload.kept), reload.shown);
    QTest::qWait(500);
    EXPECT_EQ(scroll_bar(window)->value(), expected);
}

INSTANTIATE_TEST_SUITE_P(OpenAndScroll, LargeReloadInterruptedTest,
                         ::testing::Values(Interruption{"another document opened", true},
                                           Interruption{"view sent elsewhere", false}),
                         case_name<Interruption>);

}  // namespace
