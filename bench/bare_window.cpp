// The least a Qt Widgets viewer can do at start-up: a QMainWindow holding a QTextBrowser,
// shown and ended at the browser's first paint. The yardstick for startup_folvane.
#include <QApplication>
#include <QMainWindow>
#include <QTextBrowser>
#include <cstdio>
#include <cstdlib>

#include "first_paint.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* browser = new QTextBrowser(&window);
    window.setCentralWidget(browser);
    window.resize(1200, 800);
    new bench::PaintWatcher(browser->viewport(), [] {
        std::fflush(stdout);
        std::_Exit(0);
    });
    window.show();
    return QApplication::exec();
}
