// The view the reader left: zoom, the Contents pane and the window's place, kept in the store.

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>

#include "config.h"
#include "main_window.h"
#include "page_look.h"
#include "window_view.h"

namespace folvane {

void MainWindow::_restore_view(const config::WindowView& view) {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
    if (const std::optional<QRect> geometry = window_view::window_geometry(view, screens))
        setGeometry(*geometry);
    if (view.maximized.value_or(false)) setWindowState(windowState() | Qt::WindowMaximized);

    if (!view.contents_shown.value_or(true)) {
        QList<int> sizes = _splitter->sizes();
        sizes[1] += sizes[0];
        sizes[0] = 0;
        _splitter->setSizes(sizes);
    }

    // A size the zoom commands would not reach is no zoom the reader chose.
    if (view.zoom && *view.zoom != 0.0) {
        page_look::zoom_by(*viewer, _base_page_point_size, *view.zoom);
        if (viewer->font().pointSizeF() != _base_page_point_size + *view.zoom)
            page_look::reset_zoom(*viewer, _base_page_point_size);
    }
}

void MainWindow::_remember_view() const {
    config::WindowView view;
    view.zoom = viewer->font().pointSizeF() - _base_page_point_size;
    const int contents = _splitter->sizes().value(0);
    view.contents_shown = contents > 0;
    // A hidden pane keeps the width stored when it was last shown.
    if (contents > 0) view.contents_width = contents;
    const QRect normal = normalGeometry();
    view.x = normal.x();
    view.y = normal.y();
    view.width = normal.width();
    view.height = normal.height();
    view.maximized = isMaximized();
    config::save_window_view(view);
}

}  // namespace folvane
