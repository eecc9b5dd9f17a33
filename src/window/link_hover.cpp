/*
 * Shows a link's target in a label laid over the text browser. The browser's highlighted signal
 * brings the URL, which is turned into a readable path or address, kept in full, then shortened to
 * fit and placed in a bottom corner. Leaving the viewport, scrolling or a change of text hides the
 * label, and a resize places it again from the full text.
 */
#include "link_hover.h"

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <utility>

#include "link_target.h"
#include "window_look.h"

namespace folvane {
namespace {

constexpr int EDGE_GAP = 2;

}  // namespace

QString describe_link(const QUrl& url, const QString& base_dir) {
    const LinkTarget target = classify_link(url, base_dir);
    switch (target.kind) {
        case LinkKind::markdown_document:
        case LinkKind::local_file:
        case LinkKind::program: {
            // Programs read as their path too, so the user sees what the link names.
            QString text = QDir::toNativeSeparators(target.local_path);
            if (url.hasFragment()) text += '#' + url.fragment(QUrl::FullyDecoded);
            return text;
        }
        case LinkKind::same_page:
        case LinkKind::external:
        case LinkKind::ignored:
            break;
    }
    return url.toString(QUrl::PrettyDecoded);
}

LinkHoverLabel::LinkHoverLabel(QTextBrowser* viewer, std::function<QString()> base_dir)
    : QLabel(viewer), _viewer(viewer), _base_dir(std::move(base_dir)) {
    setObjectName(QStringLiteral("linkTarget"));
    // Palette roles, so the label follows a dark palette as the rest of the window does.
    window_look::set_style_sheet(
        *this,
        QStringLiteral("#linkTarget { background: palette(window); color: palette(window-text); "
                       "border: 1px solid palette(mid); border-radius: 4px; padding: 2px 6px; }"));
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    connect(_viewer, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            &LinkHoverLabel::_show_target);
    // A new page, or a scroll, moves the link away from under the pointer.
    connect(_viewer, &QTextBrowser::textChanged, this, &QWidget::hide);
    connect(_viewer->verticalScrollBar(), &QScrollBar::valueChanged, this, &QWidget::hide);
    // The pointer moves over the viewport, not the browser's frame, so Leave and Resize are
    // watched there.
    _viewer->viewport()->installEventFilter(this);
}

bool LinkHoverLabel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Leave) hide();
    if (event->type() == QEvent::Resize && isVisible()) _place();
    return QLabel::eventFilter(watched, event);
}

void LinkHoverLabel::_show_target(const QUrl& url) {
    // The browser sends an empty URL when the pointer leaves a link.
    if (url.isEmpty()) {
        hide();
        return;
    }
    // The folder is asked for at each link, as the shown document may have changed.
    _target = describe_link(url, _base_dir());
    _place();
    show();
    raise();
}

// Bottom left of the page, or bottom right while the pointer is over that corner.
void LinkHoverLabel::_place() {
    const QRect page = _viewer->viewport()->geometry();
    const int widest = std::max(40, page.width() / 2);
    // What the size hint has beyond the text is the style's padding and border. On a page 800 wide
    // with 14 of these, the text gets 400 - 14 = 386 pixels.
    const int padding = sizeHint().width() - fontMetrics().horizontalAdvance(text());
    setText(fontMetrics().elidedText(_target, Qt::ElideMiddle, widest - padding));
    adjustSize();
    // QRect's bottom is top + height - 1, hence the + 1: with a page bottom of 599 and a height of
    // 20, the label runs from 578 to 597, two pixels clear.
    QRect place(QPoint(page.left() + EDGE_GAP, page.bottom() - EDGE_GAP - height() + 1), size());
    if (place.contains(_viewer->mapFromGlobal(QCursor::pos())))
        place.moveRight(page.right() - EDGE_GAP);
    setGeometry(place);
}

}  // namespace folvane
