// Opens a document in the real window, shows the find bar with a search, selects one Contents
// row and hovers the pointer over another, then saves what the screen shows of the window. Run
// under an X server (Xvfb) so hover and the device pixel ratio come from a real windowing system.
//
//   window_screenshots DOCUMENT OUTPUT.png

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>

#include "main_window.h"

namespace {

QTreeWidgetItem* nth_row(QTreeWidget* tree, int index) {
    QTreeWidgetItemIterator it(tree);
    for (int i = 0; *it; ++it, ++i)
        if (i == index) return *it;
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_screenshots DOCUMENT OUTPUT.png\n");
        return 2;
    }
    const QString document = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);

    // Keep the user's own recent files and session out of it.
    QTemporaryDir config_home;
    qputenv("LOCALAPPDATA", config_home.path().toUtf8());

    folvane::MainWindow window;
    window.resize(1100, 720);
    window.move(0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "window_screenshots: the window was never shown\n");
        return 1;
    }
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
    if (!shot.save(output)) {
        std::fprintf(stderr, "window_screenshots: couldn't write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %dx%d pixels, device pixel ratio %g\n", argv[2], shot.width(), shot.height(),
                screen->devicePixelRatio());
    return 0;
}
