// What a reader sees while a document opens: the window painted with a busy cursor before the
// work starts, the top of a long document painted before the whole of it is ready, and the
// user's cursor back afterwards on every road into load_file.

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

#include "config.h"
#include "renderer.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace window_test;

std::optional<Qt::CursorShape> override_cursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (cursor == nullptr) return std::nullopt;
    return cursor->shape();
}

// What the page looked like at each paint of the viewer, and which cursor was up meanwhile.
class PaintLog : public QObject {
public:
    struct Paint {
        QString text;  // the page's plain text
        std::optional<Qt::CursorShape> cursor;
    };

    explicit PaintLog(MainWindow& window) : QObject(&window), _window(window) {
        window.viewer->viewport()->installEventFilter(this);
    }

    std::vector<Paint> paints;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            paints.push_back({_window.viewer->document()->toPlainText(), override_cursor()});
        }
        return false;
    }

private:
    MainWindow& _window;
};

// Long enough to be opened in two steps; its sections are told apart by their headings.
QByteArray long_document_with_tail() {
    QByteArray text = "# First section\n\n";
    for (int p = 0; text.size() < 300 * 1024; ++p) {
        text +=
            "Paragraph " + QByteArray::number(p) + " of the long document, with some words.\n\n";
    }
    text += "# Last section\n\nThe end.\n";
    return text;
}

class OpenFeedbackTest : public WindowTest {};

TEST_F(OpenFeedbackTest, TheTopOfALongDocumentIsPaintedBeforeTheWholeIsShown) {
    const QString path = write("long.md", long_document_with_tail());
    auto window = make_window(true);
    PaintLog log(*window);

    window->load_file(path);
    const std::vector<PaintLog::Paint> during = log.paints;

    // First the window as it stood (the welcome page), then the first screen: the new document's
    // top without its end, all under the busy cursor.
    ASSERT_GE(during.size(), 2u);
    EXPECT_TRUE(during.front().text.contains(QStringLiteral("A read-only Markdown viewer.")));
    const auto first_screen =
        std::find_if(during.begin(), during.end(), [](const PaintLog::Paint& paint) {
            return paint.text.startsWith(QStringLiteral("First section"));
        });
    ASSERT_NE(first_screen, during.end());
    EXPECT_FALSE(first_screen->text.contains(QStringLiteral("Last section")));
    EXPECT_LT(first_screen->text.size(), 100 * 1024);
    for (const PaintLog::Paint& paint : during) EXPECT_EQ(paint.cursor, Qt::WaitCursor);

    // When load_file returns, the whole document is current, with its Contents.
    const QString whole = window->viewer->document()->toPlainText();
    EXPECT_TRUE(whole.startsWith(QStringLiteral("First section")));
    EXPECT_TRUE(whole.endsWith(QStringLiteral("The end.")));
    ASSERT_EQ(window->toc_tree->topLevelItemCount(), 2);
    EXPECT_EQ(window->toc_tree->topLevelItem(1)->text(0), QStringLiteral("Last section"));
    EXPECT_EQ(override_cursor(), std::nullopt);
    EXPECT_EQ(scroll_bar(*window)->value(), 0);

    // The page that stays is the one a plain rendering gives: the first screen leaves no trace.
    auto reference = make_window();
    reference->viewer->setHtml(QString::fromStdString(
        folvane::renderer::render_markdown(long_document_with_tail().toStdString()).html));
    EXPECT_EQ(whole, reference->viewer->document()->toPlainText());
    EXPECT_EQ(window->viewer->document()->blockCount(),
              reference->viewer->document()->blockCount());
}

TEST_F(OpenFeedbackTest, AStoredOffsetIsRestoredOnTheWholePage) {
    const QString path = write("long.md", long_document_with_tail());
    auto window = make_window(true);
    window->load_file(path, 5000.75);
    EXPECT_EQ(scroll_bar(*window)->value(), 5000);
    // Past the end of the page: its end.
    window->load_file(path, 1e12);
    EXPECT_EQ(scroll_bar(*window)->value(), scroll_bar(*window)->maximum());
    EXPECT_GT(scroll_bar(*window)->maximum(), 5000);
}

TEST_F(OpenFeedbackTest, ASmallDocumentIsShownInOneGo) {
    const QString path = write("short.md", "# Short\n\nOne paragraph.\n\nAnother one.\n");
    auto window = make_window(true);
    PaintLog log(*window);
    window->load_file(path);
    // Only the window as it stood is painted before the page is ready.
    for (const PaintLog::Paint& paint : log.paints) {
        EXPECT_FALSE(paint.text.contains(QStringLiteral("Short")));
    }
    EXPECT_TRUE(window->viewer->document()->toPlainText().startsWith(QStringLiteral("Short")));
}

// Every road into load_file, good file or bad; `path` names the file to open, written already.
struct Road {
    const char* name;
    std::function<void(MainWindow& window, const QString& path)> open;
};

void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

class OpenRoads : public OpenFeedbackTest, public ::testing::WithParamInterface<Road> {};

TEST_P(OpenRoads, BusyWhileOpeningAndTheCursorIsBackAfterwards) {
    const QString current = write("current.md", "# Current\n\n[next](next.md)\n");
    auto window = make_window(true);
    window->load_file(current);

    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable" : "not UTF-8");
        const QString next = write("next.md", readable ? "# Next\n" : "# Next \xff\n");
        std::optional<std::optional<Qt::CursorShape>> cursor_at_error;
        window->desktop.show_critical = [&](const QString&, const QString&) {
            cursor_at_error = override_cursor();
        };
        const PaintLog log(*window);

        GetParam().open(*window, next);

        ASSERT_FALSE(log.paints.empty());
        EXPECT_EQ(log.paints.back().cursor, Qt::WaitCursor);
        EXPECT_EQ(override_cursor(), std::nullopt);
        if (readable) {
            EXPECT_FALSE(cursor_at_error.has_value());
            EXPECT_EQ(window->title_label->text(), QStringLiteral("next.md"));
        } else {
            // The message box comes up under the user's own cursor.
            ASSERT_TRUE(cursor_at_error.has_value());
            EXPECT_EQ(*cursor_at_error, std::nullopt);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, OpenRoads,
    ::testing::Values(
        Road{"command line",
             [](MainWindow& window, const QString& path) {
                 folvane::open_initial_document(window, {QStringLiteral("folvane"), path});
             }},
        Road{"open dialog",
             [](MainWindow& window, const QString& path) {
                 window.desktop.choose_file_to_open = [path](const QString&, const QString&,
                                                             const QString&) { return path; };
                 shortcut_action(window, QKeySequence(QKeySequence::Open))->trigger();
             }},
        Road{"recent files",
             [](MainWindow& window, const QString& path) {
                 folvane::config::add_recent(path.toStdString());
                 emit window.recent_menu->aboutToShow();
                 for (QAction* entry : window.recent_menu->actions()) {
                     if (entry->text() == path) entry->trigger();
                 }
             }},
        Road{"drop",
             [](MainWindow& window, const QString& path) {
                 QMimeData mime;
                 mime.setUrls({QUrl::fromLocalFile(path)});
                 QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                                       Qt::NoModifier);
                 QCoreApplication::sendEvent(&window, &enter);
                 QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                                 Qt::NoModifier);
                 QCoreApplication::sendEvent(&window, &drop);
             }},
        Road{"link",
             [](MainWindow& window, const QString& path) {
                 emit window.viewer->anchorClicked(QUrl::fromLocalFile(path));
             }},
        Road{"reload",
             [](MainWindow& window, const QString& path) {
                 // Made current while readable, then read again as it now is.
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                 const QByteArray content = file.readAll();
                 file.close();
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                 file.write("# Next\n");
                 file.close();
                 window.load_file(path);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                 file.write(content);
                 file.close();
                 shortcut_action(window, QKeySequence(QKeySequence::Refresh))->trigger();
             }}),
    case_name<Road>);

}  // namespace
