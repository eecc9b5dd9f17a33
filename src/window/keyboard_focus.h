#pragma once

// Moving through the window from the keyboard: Tab and Shift+Tab walk its parts in reading
// order, and a ring shows where the focus went. In the Contents the ring goes round the focused
// row, which so looks different from the row of the section being read.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QTreeView;

namespace folvane::keyboard_focus {

// Tab moves from each of `stops` to the next, Shift+Tab to the one before, round in a cycle;
// stops that can't take the focus now (hidden, or of no width) are passed over.
class FocusCycle : public QObject {
    Q_OBJECT
public:
    FocusCycle(QObject* parent, QList<QWidget*> stops);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QWidget*> _stops;
};

// A ring round the stop the keyboard moved the focus to, over `window`; `app_bar` holds the
// stops on the coloured bar, `dark` tells whether the window is dark now.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    FocusRing(QWidget* window, QList<QWidget*> stops, QTreeView* tree, const QWidget* app_bar,
              std::function<bool()> dark);

    // The stop the ring is round, or none while it is hidden.
    QWidget* target() const { return isVisible() ? _target.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _place();

    QPointer<QWidget> _target;
    QTreeView* _tree;
    const QWidget* _app_bar;
    std::function<bool()> _dark;
};

// The cycle and the ring for the window: the page, the Contents, the app bar's buttons in
// their order and the find bar's fields and buttons (while it is open).
void add_to(QWidget& window, QWidget* page, QTreeView* contents, QWidget* app_bar,
            QWidget* find_bar, std::function<bool()> dark);

}  // namespace folvane::keyboard_focus
