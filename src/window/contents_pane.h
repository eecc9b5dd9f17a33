#pragma once

// The Contents pane's behaviour beyond showing the heading tree: choosing a row from the
// keyboard, following the reader through the page, tooltips for cut-off titles, and hiding and
// showing the pane.

#include <QKeySequence>
#include <QObject>
#include <QPersistentModelIndex>
#include <QTreeWidget>
#include <utility>
#include <vector>

class QSplitter;
class QTextBrowser;

namespace folvane {

// Ctrl+Shift+E hides and shows the pane; no standard key of any platform uses it.
inline const QKeySequence CONTENTS_TOGGLE_KEY(Qt::CTRL | Qt::SHIFT | Qt::Key_E);

// The heading tree. Return, Space, or moving the current row with the keyboard chooses a row,
// as a click does; a title the column cuts off shows whole in a tooltip.
class ContentsTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ContentsTree(QWidget* parent);

    // The page was taken to the heading `anchor` some other way (an in-page link): its row
    // becomes current as if it had been chosen. Rows of other anchors are left alone.
    void reach_anchor(const QString& anchor);

signals:
    void row_chosen(QTreeWidgetItem* item);
    void row_reached(QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

// Keeps the row of the section being read current as the page scrolls, without moving the
// page. A row the user chose stays current until the page moves again.
class ContentsFollower : public QObject {
    Q_OBJECT
public:
    ContentsFollower(ContentsTree* tree, QTextBrowser* viewer);

    // The row of the section at the top of the view, or none above the first heading.
    QTreeWidgetItem* section_in_view();

private:
    void _follow();
    void _follow_soon();
    void _headings_changed();
    void _keep_chosen(QTreeWidgetItem* item);

    ContentsTree* _tree;
    QTextBrowser* _viewer;
    // Page position of each heading with its row, in page order.
    std::vector<std::pair<int, QPersistentModelIndex>> _headings;
    bool _stale = true;
    bool _follow_posted = false;
};

// Hides the pane at `index` of `splitter` and shows it again at the width it had, also after
// it was dragged shut.
class PaneToggle : public QObject {
    Q_OBJECT
public:
    PaneToggle(QSplitter* splitter, int index, int default_width);
    void toggle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSplitter* _splitter;
    int _index;
    int _width;
};

// The follower and the hide-and-show shortcut (on `window`).
// `splitter` holds the pane that holds `tree`; the shortcut shows a hidden pane `pane_width`
// wide until the reader gives it another width (a splitter not yet shown can't tell its own).
void add_contents_behaviour(QWidget* window, ContentsTree* tree, QTextBrowser* viewer,
                            QSplitter* splitter, int pane_width);

}  // namespace folvane
