/*
 * Two event filters on the same list of stops share the work. One takes Tab key presses and hands
 * the focus to the next stop that can have it, giving a Tab or Backtab reason. The resulting focus
 * event reaches the other, which reads that reason and lays a transparent overlay round the stop.
 * The overlay is placed again when the window or a stop changes, the list scrolls or its current
 * row moves.
 */
#include "keyboard_focus.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

namespace folvane::keyboard_focus {
namespace {

constexpr int RING_WIDTH = 2;

bool can_take_focus(const QWidget& widget) {
    return widget.isVisible() && widget.width() > 0 && widget.isEnabled();
}

// With Ctrl or Alt held the key is left to whoever else handles it, such as a shortcut.
bool is_tab(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

FocusCycle::FocusCycle(QObject* parent, QList<QWidget*> stops)
    : QObject(parent), _stops(std::move(stops)) {
    // Installed last, so it sees Tab before the page (which would walk its links) and the
    // find bar's field.
    for (QWidget* stop : _stops) stop->installEventFilter(this);
}

// Returning true consumes the key, so the stop never acts on it; what isn't a plain Tab goes on to
// the stop as usual.
bool FocusCycle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!is_tab(*key)) return QObject::eventFilter(watched, event);
    const qsizetype from = _stops.indexOf(static_cast<QWidget*>(watched));
    if (from < 0) return QObject::eventFilter(watched, event);
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    const qsizetype count = _stops.size();
    for (qsizetype step = 1; step < count; ++step) {
        // Going back adds count - step rather than subtracting, so the sum can't fall below zero:
        // with 4 stops and from 0, the first step back gives (0 + 3) % 4 = 3, the last stop.
        QWidget* next = _stops.at((from + (forward ? step : count - step)) % count);
        if (!can_take_focus(*next)) continue;
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // No other stop can take the focus: the key is still consumed and the focus stays where it is.
    return true;
}

FocusRing::FocusRing(QWidget* window, QList<QWidget*> stops, QTreeView* tree,
                     const QWidget* app_bar, std::function<bool()> dark)
    : QWidget(window), _tree(tree), _app_bar(app_bar), _dark(std::move(dark)) {
    setObjectName(QStringLiteral("focusRing"));
    // The ring lies over live widgets, so clicks must pass through it, and it must not take the
    // focus from the stop it marks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    for (QWidget* stop : stops) stop->installEventFilter(this);
    window->installEventFilter(this);
    // The focused row moves with the keys and with the list's scrolling.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, &FocusRing::_place);
    // The connection is to the selection model the tree has now, so the tree needs its model
    // before the ring is made; a model set later would change rows without moving the ring.
    if (tree->selectionModel() != nullptr)
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &FocusRing::_place);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Only the keyboard's moves: a click shows where the focus is by itself.
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
                _target = static_cast<QWidget*>(watched);
                _place();
            } else {
                hide();
            }
            break;
        }
        case QEvent::FocusOut:
            // The target is kept while the ring is hidden, so _place() has to check the focus
            // again before it shows anything.
            if (watched == _target) hide();
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Hide:
            // The window is watched as well as the stops, since a new window size can shift a
            // stop. A hidden ring stays hidden here.
            if (isVisible()) _place();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::_place() {
    // Scrolling and row changes call this wherever the focus is, so a target that is gone,
    // unusable or without focus hides the ring.
    if (_target.isNull() || !can_take_focus(*_target) || !_target->hasFocus()) {
        hide();
        return;
    }
    QWidget* window = parentWidget();
    // The ring is a child of the window, so its area is in the window's coordinates, not those of
    // the stop's own parent.
    QRect area(_target->mapTo(window, QPoint(0, 0)), _target->size());
    if (_target == _tree) {
        const QModelIndex row = _tree->currentIndex();
        QWidget* viewport = _tree->viewport();
        const QRect item = _tree->visualRect(row);
        // With no current row, or one scrolled out of view, the ring stays round the whole tree.
        if (row.isValid() && viewport->rect().intersects(item)) {
            // The whole row, as its highlights are drawn, within the visible list.
            const QRect whole(0, item.top(), viewport->width(), item.height());
            // A row of height 24 that starts 10 pixels above the viewport is clipped to its lower
            // 14, so the ring doesn't run over what lies above the list.
            area = QRect(viewport->mapTo(window, whole.topLeft()), whole.size())
                       .intersected(QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size()));
        }
    }
    setGeometry(area);
    show();
    raise();
    // The colour depends on the target and the theme, so a repaint is asked for even when the
    // geometry stays the same.
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on_bar = _app_bar != nullptr && !_target.isNull() && _app_bar->isAncestorOf(_target);
    // Asked at each paint, so a change of theme shows with the next one; without a function the
    // window counts as light.
    const bool dark = _dark && _dark();
    QColor colour = dark ? QColor(0x44, 0x93, 0xf8) : QColor(0x09, 0x69, 0xda);
    if (on_bar) colour = dark ? QColor(0xf0, 0xf6, 0xfc) : QColor(Qt::white);
    QPen pen(colour, RING_WIDTH);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so a 2-pixel one reaches 1 pixel to either side; moving the
    // path in by 1 keeps the whole stroke inside the widget.
    const qreal inset = RING_WIDTH / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
}

void add_to(QWidget& window, QWidget* page, QTreeView* contents, QWidget* app_bar,
            QWidget* find_bar, std::function<bool()> dark) {
    // The stops are gathered once, as plain pointers: a widget added to a bar later is in neither
    // the cycle nor the ring, and those listed must live as long as the window.
    QList<QWidget*> stops = {page, contents};
    for (QWidget* bar : {app_bar, find_bar}) {
        // In the order they were made, which is their order on screen.
        for (QWidget* child : bar->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus) stops << child;
    }
    // Both are children of the window, which deletes them.
    new FocusCycle(&window, stops);
    new FocusRing(&window, stops, contents, app_bar, std::move(dark));
}

}  // namespace folvane::keyboard_focus
