/*
 * Finds the code box under the pointer and puts its code on the clipboard, from a floating button
 * or a menu entry. Both go through box_under, which turns a viewport point into a text position,
 * asks for the table there and checks it against the rectangle the box is drawn in; code_of then
 * extracts the text. The button watches the viewport's mouse events, scrolling and text changes,
 * and keeps the current box in a guarded pointer shared by following and copying.
 */
#include "code_copy.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <algorithm>

#include "page_theme.h"

namespace folvane::code_copy {
namespace {

constexpr int INSET = 6;  // from the box's top and right edges
constexpr int COPIED_MS = 1500;

const QString COPY_TEXT = QStringLiteral("Copy");
const QString COPIED_TEXT = QStringLiteral("Copied");

bool is_code_box(const QTextTable& table) {
    if (table.rows() != 1 || table.columns() != 1) return false;
    // A quote and an alert are one-cell tables too; only the code's lines have a ground.
    const QTextBlockFormat first =
        table.document()->findBlock(table.cellAt(0, 0).firstPosition()).blockFormat();
    return page_theme::has_ground(first);
}

// Where the box is drawn, in the viewport: its cell's text and padding. The layout's frame
// bounds aren't in the coordinates the page is painted in.
QRect drawn_rect(const QTextBrowser& viewer, const QTextTable& box) {
    // Built from cursor rectangles, which are already in viewport coordinates, then widened by the
    // padding around the text.
    const QTextTableCell cell = box.cellAt(0, 0);
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    const qreal cell_padding = box.format().cellPadding();
    // A padding set on the cell for one side wins over the table's common padding.
    const auto padding = [&](QTextFormat::Property property) {
        return format.hasProperty(property) ? format.doubleProperty(property) : cell_padding;
    };
    const QTextCursor first = cell.firstCursorPosition();
    const QRect top = viewer.cursorRect(first);
    const QRect bottom = viewer.cursorRect(cell.lastCursorPosition());
    // The width a line was laid out in, not the length of its text, so a short first line still
    // gives the full box.
    const QTextLayout* layout = first.block().layout();
    const qreal width =
        layout != nullptr && layout->lineCount() > 0 ? layout->lineAt(0).width() : 0;
    const QPointF top_left(top.left() - padding(QTextFormat::TableCellLeftPadding),
                           top.top() - padding(QTextFormat::TableCellTopPadding));
    const QPointF bottom_right(top.left() + width + padding(QTextFormat::TableCellRightPadding),
                               bottom.bottom() + padding(QTextFormat::TableCellBottomPadding));
    // Rounds outward to whole pixels: a left edge at 10.4 becomes 10, a right edge at 99.2 becomes
    // 100.
    return QRectF(top_left, bottom_right).toAlignedRect();
}

}  // namespace

QTextTable* code_box_at(const QTextDocument& page, int position) {
    // QTextCursor takes only a non-const document; the cursor is moved here and edits nothing.
    QTextCursor cursor(const_cast<QTextDocument*>(&page));
    // The last valid position is one less than the character count. With 10 characters, 25 becomes
    // 9, and the -1 of a failed hit test becomes 0.
    cursor.setPosition(std::clamp(position, 0, page.characterCount() - 1));
    // The innermost table counts, so a code box nested in a quote is found rather than the quote.
    QTextTable* table = cursor.currentTable();
    return table != nullptr && is_code_box(*table) ? table : nullptr;
}

QString code_of(const QTextTable& box) {
    const QTextTableCell cell = box.cellAt(0, 0);
    QTextCursor cursor = cell.firstCursorPosition();
    // Both ends lie inside the cell, so the fragment holds its text without the table around it.
    // Its plain text has line feeds where the cursor's own selected text would have paragraph
    // separators.
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

BoxUnder box_under(const QTextBrowser& viewer, QPoint viewport_point) {
    // The layout works in page coordinates: with the page scrolled down by 500, a point at y 40 is
    // looked up at 540.
    const QPoint page_point = viewport_point + QPoint(viewer.horizontalScrollBar()->value(),
                                                      viewer.verticalScrollBar()->value());
    QTextDocument& page = *viewer.document();
    const int position = page.documentLayout()->hitTest(page_point, Qt::FuzzyHit);
    QTextTable* box = code_box_at(page, position);
    if (box == nullptr) return {};
    // A fuzzy hit finds the nearest text, which may be in a box beside the point.
    const QRect rect = drawn_rect(viewer, *box);
    if (!rect.contains(viewport_point)) return {};
    return {box, rect};
}

CopyButton::CopyButton(QTextBrowser* viewer)
    : QToolButton(viewer->viewport()), _viewer(viewer), _copied(new QTimer(this)) {
    setObjectName(QStringLiteral("copyCode"));
    setText(COPY_TEXT);
    setToolTip(QStringLiteral("Copy the code"));
    setCursor(Qt::PointingHandCursor);
    // Keyboard users have "Copy Code" in the page's menu; Tab stays among the panes.
    setFocusPolicy(Qt::NoFocus);
    hide();
    _copied->setSingleShot(true);
    _copied->setInterval(COPIED_MS);
    connect(_copied, &QTimer::timeout, this, [this] { setText(COPY_TEXT); });
    connect(this, &QToolButton::clicked, this, &CopyButton::_copy);
    // Without tracking, moves arrive only while a mouse button is held down.
    viewer->viewport()->setMouseTracking(true);
    viewer->viewport()->installEventFilter(this);
    // The box moves away from under a still pointer when the page scrolls or changes.
    const auto follow_pointer = [this] {
        // A hit test lays the page out down to the point: only ever one that is on screen.
        const QPoint pointer = _viewer->viewport()->mapFromGlobal(QCursor::pos());
        if (_viewer->viewport()->rect().contains(pointer)) {
            _follow(pointer);
        } else {
            _box = nullptr;
            hide();
        }
    };
    connect(viewer->verticalScrollBar(), &QScrollBar::valueChanged, this, follow_pointer);
    connect(viewer, &QTextBrowser::textChanged, this, [this] {
        _box = nullptr;
        hide();
    });
}

bool CopyButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _viewer->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // Leaving the viewport for the button itself must not hide it, or it could not be
            // clicked.
            _follow(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::Leave && !underMouse()) {
            _box = nullptr;
            hide();
        }
    }
    return QToolButton::eventFilter(watched, event);
}

void CopyButton::_follow(QPoint viewport_point) {
    // A pointer resting on the button keeps it as it is. The visibility test matters because a
    // hidden button keeps its old geometry, where moves would otherwise be ignored.
    if (geometry().contains(viewport_point) && isVisible()) return;
    const BoxUnder under = box_under(*_viewer, viewport_point);
    if (under.box == nullptr) {
        _box = nullptr;
        hide();
        return;
    }
    // "Copied" speaks of the box it was clicked for; on the same box the label runs its time out.
    if (under.box != _box.data()) {
        _copied->stop();
        setText(COPY_TEXT);
    }
    _box = under.box;
    // Sized before it is placed, since the position depends on the width: a right edge at 599 and
    // a width of 50 give x = 543.
    adjustSize();
    move(under.rect.right() - width() - INSET, under.rect.top() + INSET);
    show();
    raise();
}

void CopyButton::_copy() {
    // The table may have been deleted with its page since the button was placed.
    if (_box == nullptr) return;
    QGuiApplication::clipboard()->setText(code_of(*_box));
    setText(COPIED_TEXT);
    adjustSize();
    // Starting a running timer restarts it, so a second click shows the label for the full time
    // again.
    _copied->start();
}

void add_menu_entry(QMenu& menu, const QTextBrowser& viewer, QPoint viewport_point) {
    const BoxUnder under = box_under(viewer, viewport_point);
    if (under.box == nullptr) return;
    // Taken now rather than on the click: the entry holds its own copy, so it doesn't depend on
    // the table still existing by then.
    const QString code = code_of(*under.box);
    menu.addAction(QStringLiteral("Copy Code"), &menu,
                   [code] { QGuiApplication::clipboard()->setText(code); });
}

}  // namespace folvane::code_copy
