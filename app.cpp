/*
 * Starts the viewer: it sets the application's identity, creates and shows the main window, hands
 * it the command-line arguments and runs Qt's event loop, whose result becomes the exit code.
 */
#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include "app_user_model_id.h"
#include "assets.h"
#include "ico_icon.h"
#include "main_window.h"
#include "utf8_path.h"

int main(int argc, char* argv[]) {
    folvane::announce_app_user_model_id();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Folvane"));
    // Lets Wayland compositors and docks match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ombrial.Folvane"));

    const QString icon =
        QString::fromStdString(folvane::path_to_utf8(folvane::assets::asset_path("Folvane.ico")));
    // Without this file no window icon is set, so the window keeps whatever the platform gives it.
    if (QFileInfo(icon).isFile()) QApplication::setWindowIcon(folvane::lazy_ico_icon(icon));

    folvane::MainWindow window;
    window.show();
    folvane::open_initial_document(window, QApplication::arguments());
    return QApplication::exec();
}
