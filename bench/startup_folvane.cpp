// Folvane's start-up exactly as app.cpp does it, ended at the first paint of the welcome
// page. bench_startup runs it many times against bare_window.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTextBrowser>
#include <cstdio>
#include <cstdlib>

#include "app_user_model_id.h"
#include "assets.h"
#include "first_paint.h"
#include "ico_icon.h"
#include "main_window.h"
#include "utf8_path.h"

int main(int argc, char* argv[]) {
    folvane::announce_app_user_model_id();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Folvane"));

    const QString icon =
        QString::fromStdString(folvane::path_to_utf8(folvane::assets::asset_path("Folvane.ico")));
    if (QFileInfo(icon).isFile()) QApplication::setWindowIcon(folvane::lazy_ico_icon(icon));

    folvane::MainWindow window;
    new bench::PaintWatcher(window.viewer->viewport(), [] {
        std::fflush(stdout);
        std::_Exit(0);
    });
    window.show();
    folvane::open_initial_document(window, QApplication::arguments());
    return QApplication::exec();
}
