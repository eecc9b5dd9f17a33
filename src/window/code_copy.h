#pragma once

// Copying a code box's code whole: a "Copy" button over the box under the pointer, and a
// "Copy Code" entry in the page's right-click menu. The button is a widget over the viewer, not
// part of the page, so find, select-all and copy never meet its text.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTextTable>
#include <QToolButton>
#include <optional>

class QMenu;
class QTextBrowser;
class QTextDocument;
class QTimer;

namespace folvane::code_copy {

// The code box around `position` of `page`: the one-cell table the renderer puts a code block
// in. Nothing elsewhere.
QTextTable* code_box_at(const QTextDocument& page, int position);

// The code of `box` as the document wrote it, lines joined by line feeds.
QString code_of(const QTextTable& box);

// The code box under `viewport_point` of `viewer`, with its rectangle in the viewport.
struct BoxUnder {
    QTextTable* box = nullptr;
    QRect rect;
};
BoxUnder box_under(const QTextBrowser& viewer, QPoint viewport_point);

// Shown at the top-right corner of the code box under the pointer; a click copies the box's
// code and says "Copied" for a moment.
class CopyButton : public QToolButton {
    Q_OBJECT
public:
    explicit CopyButton(QTextBrowser* viewer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _follow(QPoint viewport_point);
    void _copy();

    QTextBrowser* _viewer;
    QPointer<QTextTable> _box;  // gone with the page that held it
    QTimer* _copied;
};

// Adds "Copy Code" to `menu` when `viewport_point` of `viewer` is over a code box.
void add_menu_entry(QMenu& menu, const QTextBrowser& viewer, QPoint viewport_point);

}  // namespace folvane::code_copy
