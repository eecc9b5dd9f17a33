/*
 * An event filter that turns the mouse's back and forward buttons and Ctrl+wheel into calls of two
 * callbacks. Events it acts on stop here; the others go on to the watched widget.
 */
#include "pointer_navigation.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <utility>

#include "page_look.h"

namespace folvane {

PointerNavigation::PointerNavigation(QObject* parent, const QObject* page,
                                     std::function<void(int)> go,
                                     std::function<void(double)> zoom)
    : QObject(parent), _page(page), _go(std::move(go)), _zoom(std::move(zoom)) {}

bool PointerNavigation::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            if (button != Qt::BackButton && button != Qt::ForwardButton) break;
            // Only the press moves through the history. The release and the double click are
            // swallowed as well, so the widget never sees part of a click.
            if (event->type() == QEvent::MouseButtonPress) _go(button == Qt::BackButton ? -1 : 1);
            return true;
        }
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            if (!(wheel->modifiers() & Qt::ControlModifier)) break;
            // Ctrl+wheel only zooms over the page; anywhere else it keeps its own meaning.
            if (watched != _page) break;
            // A usual wheel notch is 120 units and gives one zoom step; 60 from a finer wheel
            // gives half, and a negative delta zooms out.
            _zoom(wheel->angleDelta().y() / 120.0 * page_look::ZOOM_STEP_POINTS);
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace folvane
