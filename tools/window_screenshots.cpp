// Screenshots of the real window. Run under an X server (Xvfb) so hover and the device pixel
// ratio come from a real windowing system.
//
//   window_screenshots DOCUMENT OUTPUT.png
//       Opens a document, shows the find bar with a search, selects one Contents row and hovers
//       the pointer over another, then saves what the screen shows of the window.
//   window_screenshots --page WIDTH HEIGHT DOCUMENT OUTPUT.png
//       Saves the page alone, WIDTH logical pixels wide, from its top down to HEIGHT pixels or
//       its end, whichever comes first: the picture scripts/compare-github puts beside GitHub's.
//   window_screenshots --height DOCUMENT
//       Prints the height in pixels of the document's page fully laid out in a wide window (its
//       full text column), without the page's margins: what scripts/page-heights compares with
//       GitHub's.
//   window_screenshots --dark ...
//       Either of the above under a dark desktop palette (light text on dark ground in every
//       role), to see that the window keeps its own colours readable.

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dark_palette.h"
#include "main_window.h"

namespace {

QTreeWidgetItem* nth_row(QTreeWidget* tree, int index) {
    QTreeWidgetItemIterator it(tree);
    for (int i = 0; *it; ++it, ++i)
        if (i == index) return *it;
    return nullptr;
}

bool save(const QPixmap& shot, const char* output, qreal ratio) {
    if (!shot.save(QString::fromLocal8Bit(output))) {
        std::fprintf(stderr, "window_screenshots: couldn't write %s\n", output);
        return false;
    }
    std::printf("%s: %dx%d pixels, device pixel ratio %g\n", output, shot.width(), shot.height(),
                ratio);
    return true;
}

bool show(folvane::MainWindow& window) {
    window.move(0, 0);
    window.show();
    if (QTest::qWaitForWindowExposed(&window)) return true;
    std::fprintf(stderr, "window_screenshots: the window was never shown\n");
    return false;
}

int window_shot(folvane::MainWindow& window, const QString& document, const char* output) {
    window.resize(1100, 720);
    if (!show(window)) return 1;
    window.load_file(document);
    window.find_bar->open_bar();
    window.find_bar->input->setText(QStringLiteral("code"));

    QTreeWidgetItem* selected = nth_row(window.toc_tree, 2);
    QTreeWidgetItem* hovered = nth_row(window.toc_tree, 4);
    if (selected == nullptr || hovered == nullptr) {
        std::fprintf(stderr, "window_screenshots: the document needs at least five headings\n");
        return 1;
    }
    window.toc_tree->setCurrentItem(selected);
    QTest::mouseMove(window.toc_tree->viewport(),
                     window.toc_tree->visualItemRect(hovered).center());
    QTest::qWait(400);

    QScreen* screen = window.screen();
    const QRect frame = window.frameGeometry();
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return save(shot, output, screen->devicePixelRatio()) ? 0 : 1;
}

int page_shot(folvane::MainWindow& window, int width, int height, const QString& document,
              const char* output) {
    // The page takes the whole width once the Contents pane is out of the way.
    window.toc_tree->parentWidget()->hide();
    window.resize(width, 600);
    if (!show(window)) return 1;
    window.load_file(document);
    QTest::qWait(50);

    QTextBrowser& viewer = *window.viewer;
    const int chrome = window.height() - viewer.viewport()->height();
    const qreal page = viewer.document()->documentLayout()->documentSize().height();
    const int shown = std::min(height, static_cast<int>(std::ceil(page)));
    // Grabbing renders the widget, so the page may be taller than the screen.
    window.resize(width, shown + chrome);
    QTest::qWait(200);
    const QPixmap shot = viewer.viewport()->grab();
    return save(shot, output, shot.devicePixelRatio()) ? 0 : 1;
}

int page_height(folvane::MainWindow& window, const QString& document) {
    window.toc_tree->parentWidget()->hide();
    window.resize(1400, 900);
    if (!show(window)) return 1;
    window.load_file(document);
    QTextDocument* page = window.viewer->document();
    // A long document shows its first screen first; the whole page follows.
    for (int previous = -1; previous != page->characterCount();) {
        previous = page->characterCount();
        QTest::qWait(300);
        page = window.viewer->document();
    }
    // Asking for the last block's place lays the whole page out.
    QAbstractTextDocumentLayout* layout = page->documentLayout();
    layout->blockBoundingRect(page->lastBlock());
    const QTextFrameFormat root = page->rootFrame()->frameFormat();
    const qreal height = layout->documentSize().height() - root.topMargin() - root.bottomMargin();
    std::printf("%.0f\n", height);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc > 1 && QByteArrayView(argv[1]) == "--dark") {
        QApplication::setPalette(folvane_tools::dark_palette());
        --argc;
        ++argv;
    }
    const bool height_only = argc == 3 && QByteArrayView(argv[1]) == "--height";
    const bool page = argc == 6 && QByteArrayView(argv[1]) == "--page";
    if (argc != 3 && !page) {
        std::fprintf(stderr,
                     "usage: window_screenshots DOCUMENT OUTPUT.png\n"
                     "       window_screenshots --page WIDTH HEIGHT DOCUMENT OUTPUT.png\n"
                     "       window_screenshots --height DOCUMENT\n");
        return 2;
    }

    // Keep the user's own recent files and session out of it.
    QTemporaryDir config_home;
    qputenv("LOCALAPPDATA", config_home.path().toUtf8());

    folvane::MainWindow window;
    if (height_only) return page_height(window, QString::fromLocal8Bit(argv[2]));
    if (!page) return window_shot(window, QString::fromLocal8Bit(argv[1]), argv[2]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (width < 200 || height < 100) {
        std::fprintf(stderr, "window_screenshots: the page needs at least 200 x 100 pixels\n");
        return 2;
    }
    return page_shot(window, width, height, QString::fromLocal8Bit(argv[4]), argv[5]);
}
