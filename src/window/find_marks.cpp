#include "find_marks.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <algorithm>
#include <utility>

namespace folvane {

namespace {

// Multiplied into white this is the mark; it darkens dark text no further than to itself.
const QColor LIGHT_PAGE_MARK(0xff, 0xec, 0x99);
// Screened onto GitHub's dark ground this gives a dark amber that light text reads on.
const QColor DARK_PAGE_MARK(0x4d, 0x3d, 0x00);

}  // namespace

FindMarks::FindMarks(QTextBrowser* viewer)
    : QObject(viewer), _viewer(viewer), _viewport(viewer->viewport()) {
    _viewport->installEventFilter(this);
}

FindMarks::Blend FindMarks::blend_for(const QColor& page_ground) {
    if (page_ground.lightness() < 128) return {DARK_PAGE_MARK, QPainter::CompositionMode_Screen};
    return {LIGHT_PAGE_MARK, QPainter::CompositionMode_Multiply};
}

void FindMarks::set_marks(std::vector<int> starts, int length) {
    if (starts == _starts && length == _length) return;
    _starts = std::move(starts);
    _length = length;
    _viewport->update();
}

void FindMarks::clear() {
    set_marks({}, 0);
}

// The unmarked match is the viewer's selection, and the viewer repaints where the old and the
// new selection lie itself, marks included.
void FindMarks::set_unmarked(int start) {
    _unmarked = start;
}

template <class Fill>
void FindMarks::_each_part(int start, const QTextBlock& block, Fill&& fill) const {
    const QTextLayout* layout = block.layout();
    const int block_start = block.position();
    // A match stays within its block but may wrap onto the lines after.
    const int end = std::min(start + _length, block_start + block.length() - 1);
    int from = start;
    for (QTextLine part = layout->lineForTextPosition(start - block_start);
         part.isValid() && from < end; part = layout->lineAt(part.lineNumber() + 1)) {
        const int to = std::min(end, block_start + part.textStart() + part.textLength());
        fill(part, part.cursorToX(from - block_start),
             to == end ? part.cursorToX(end - block_start) : part.x() + part.naturalTextWidth());
        if (to <= from) break;
        from = to;
    }
}

// The viewer paints first, then the marks go over what it painted; the same paint event, so
// the marks scroll with the page's pixels.
bool FindMarks::eventFilter(QObject* watched, QEvent* event) {
    // The viewer isn't asked for its viewport: while it is torn down, that can't be answered.
    if (event->type() != QEvent::Paint || _painting || _starts.empty() || watched != _viewport)
        return QObject::eventFilter(watched, event);
    _painting = true;
    QCoreApplication::sendEvent(watched, event);
    _painting = false;
    _paint(static_cast<QPaintEvent*>(event)->rect());
    return true;
}

// Walks the marks line by line: a line out of the painted area, or the part of a long
// unwrapped line beside it, is passed over with one search of the marks, not mark by mark.
void FindMarks::_paint(const QRect& painted) {
    const QTextDocument* page = _viewer->document();
    QAbstractTextDocumentLayout* page_layout = page->documentLayout();
    const QPointF scrolled(_viewer->horizontalScrollBar()->value(),
                           _viewer->verticalScrollBar()->value());
    const QRectF area = QRectF(painted).translated(scrolled);
    const Blend blend = blend_for(_viewer->palette().color(QPalette::Base));

    QPainter painter(_viewport);
    painter.setCompositionMode(blend.mode);
    painter.translate(-scrolled);
    const auto fill = [&](const QPointF& origin, const QTextLine& line, qreal from, qreal to) {
        painter.fillRect(QRectF(origin.x() + from, origin.y() + line.y(), to - from, line.height()),
                         blend.colour);
    };

    auto it = _starts.begin();
    const auto skip_to = [&](int position) { it = std::lower_bound(it, _starts.end(), position); };
    while (it != _starts.end()) {
        const int start = *it;
        const QTextBlock block = page->findBlock(start);
        if (!block.isValid()) break;
        const int block_start = block.position();
        const int block_end = block_start + block.length();
        const QTextLayout* layout = block.layout();
        if (layout == nullptr || layout->lineCount() == 0) {
            skip_to(block_end);
            continue;
        }
        const QPointF origin = page_layout->blockBoundingRect(block).topLeft();
        const QTextLine line = layout->lineForTextPosition(start - block_start);
        if (!line.isValid()) {
            skip_to(block_end);
            continue;
        }
        const int line_end = block_start + line.textStart() + line.textLength();
        const qreal top = origin.y() + line.y();
        if (top + line.height() < area.top() || top > area.bottom()) {
            skip_to(std::max(line_end, start + 1));
            continue;
        }
        const int first_shown =
            block_start + line.xToCursor(area.left() - origin.x()) - std::max(_length, 1);
        if (start < first_shown) {
            skip_to(first_shown);
            continue;
        }
        const int last_shown = block_start + line.xToCursor(area.right() - origin.x()) + 1;
        if (start > last_shown) {
            skip_to(std::max(line_end, start + 1));
            continue;
        }
        if (start != _unmarked) {
            _each_part(start, block, [&](const QTextLine& part, qreal from, qreal to) {
                fill(origin, part, from, to);
            });
        }
        ++it;
    }
}

}  // namespace folvane
