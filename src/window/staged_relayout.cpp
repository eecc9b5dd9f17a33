#include "staged_relayout.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "page_position.h"

namespace folvane {
namespace {

// How far each look ahead reaches; Qt lays out at least a screen or two past it anyway.
constexpr int STEP_CHARS = 16 * 1024;

struct Line {
    double top = 0;
    double height = 0;
};

// The line holding `position`, in page coordinates; lays the page out down to it.
Line line_at(const QTextDocument& page, int position) {
    const QTextBlock block = page.findBlock(position);
    const QRectF rect = page.documentLayout()->blockBoundingRect(block);
    const QTextLayout* lines = block.layout();
    if (lines == nullptr || lines->lineCount() == 0) return {rect.top(), rect.height()};
    const QTextLine line = lines->lineForTextPosition(position - block.position());
    if (!line.isValid()) return {rect.top(), rect.height()};
    // The block's rectangle is its lines' bounds, placed where the block is.
    return {rect.top() - lines->boundingRect().top() + line.y(), line.height()};
}

}  // namespace

// The view as it was, over the page and its scroll bar, while the page under it is laid out
// again from its top. Other pointer input stops here: it would act on a page the reader can't
// see.
class HeldView final : public QWidget {
public:
    explicit HeldView(QTextBrowser& viewer) : QWidget(&viewer), _viewer(viewer) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }

    void hold() {
        _page = _viewer.viewport()->grab();
        QScrollBar* bar = _viewer.verticalScrollBar();
        _bar = bar->isVisible() ? bar->grab() : QPixmap();
        place();
        show();
        raise();
    }

    void release() {
        hide();
        _page = QPixmap();
        _bar = QPixmap();
    }

    // Over the viewport and the scroll bar where they are now.
    void place() {
        _page_rect = _viewer.viewport()->geometry();
        const QScrollBar* bar = _viewer.verticalScrollBar();
        _bar_rect = bar->isVisible() && !_bar.isNull()
                        ? QRect(bar->mapTo(&_viewer, QPoint(0, 0)), bar->size())
                        : QRect();
        setGeometry(_bar_rect.isValid() ? _page_rect.united(_bar_rect) : _page_rect);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPoint origin = geometry().topLeft();
        painter.fillRect(rect(), _viewer.viewport()->palette().color(QPalette::Base));
        const QRect page = _page_rect.translated(-origin);
        painter.setClipRect(page);
        painter.drawPixmap(page.topLeft(), _page);
        painter.setClipping(false);
        if (_bar_rect.isValid()) painter.drawPixmap(_bar_rect.translated(-origin), _bar);
    }

    // What the window takes from the pointer over the page (Ctrl+wheel zooms, the back and
    // forward buttons go through the history) goes on to the page, which lies right beneath.
    bool event(QEvent* event) override {
        bool passed_on = false;
        switch (event->type()) {
            case QEvent::Wheel:
                passed_on = static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier;
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
                passed_on = button == Qt::BackButton || button == Qt::ForwardButton;
                break;
            }
            case QEvent::MouseMove:
                break;
            default:
                return QWidget::event(event);
        }
        if (passed_on) QCoreApplication::sendEvent(_viewer.viewport(), event);
        event->accept();
        return true;
    }

private:
    QTextBrowser& _viewer;
    QPixmap _page;
    QPixmap _bar;
    QRect _page_rect;
    QRect _bar_rect;
};

StagedRelayout::StagedRelayout(QTextBrowser& viewer)
    : QObject(&viewer),
      _viewer(viewer),
      _viewport(viewer.viewport()),
      _held(new HeldView(viewer)),
      _steps(new QTimer(this)) {
    _steps->setInterval(0);
    connect(_steps, &QTimer::timeout, this, &StagedRelayout::_step);
    viewer.installEventFilter(this);
    viewer.viewport()->installEventFilter(this);
}

StagedRelayout& StagedRelayout::of(QTextBrowser& viewer) {
    for (QObject* child : viewer.children()) {
        if (auto* relayout = dynamic_cast<StagedRelayout*>(child)) return *relayout;
    }
    return *new StagedRelayout(viewer);
}

bool StagedRelayout::busy() const {
    return _steps->isActive();
}

void StagedRelayout::cancel() {
    if (busy()) _finish(false);
}

bool StagedRelayout::hold_for_new_page() {
    // The view is held already, over the place the relayout is headed for.
    if (busy()) return true;
    if (_viewer.verticalScrollBar()->value() == 0) return false;
    if (first_position_on_line(_viewer, 0) < STAGED_MIN_CHARS) return false;
    _held->hold();
    return true;
}

void StagedRelayout::show_new_page_at(double y) {
    const bool under_way = busy();
    if (!under_way) _offset = std::isnan(y) ? 0.0 : std::trunc(y);
    _page = _viewer.document();
    _page_length = _page->characterCount();
    _place = std::min(_place, _page_length - 1);
    _restart();
    _hold_at_top();
    if (under_way) return;
    _moved = connect(_viewer.verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { _finish(false); });
    _steps->start();
}

void StagedRelayout::before_rewrap() {
    if (busy()) {
        // Laid out from the top again: the place stays the one the reader left.
        _restart();
        _hold_at_top();
        return;
    }
    // A place taken earlier in this turn stands: Qt may have moved the view since.
    if (_restore_posted) return;
    const QScrollBar* bar = _viewer.verticalScrollBar();
    if (bar->value() == 0) return;
    _page = _viewer.document();
    _page_length = _page->characterCount();
    _place = first_position_on_line(_viewer, 0);
    _into_line = std::max(0.0, bar->value() - line_at(*_page, _place).top);
    if (_place < STAGED_MIN_CHARS) {
        // Qt lays out what lies above the place in the change's own turn; the place is shown
        // again right after, before the paint, which is posted behind.
        _restore_posted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _restore_posted = false;
                _show_place();
            },
            Qt::QueuedConnection);
        return;
    }
    _offset.reset();
    _restart();
    _held->hold();
    _hold_at_top();
    _moved = connect(bar, &QScrollBar::valueChanged, this, [this] { _finish(false); });
    _steps->start();
}

void StagedRelayout::_restart() {
    _laid_out_to = 0;
    _laid_out_bottom = 0;
}

// At the top Qt's own relayout and every paint under the held view stop at the first screen.
// Quietly: whatever follows the scroll bar (the Contents row, the find marks) would show a
// place the reader never sees.
void StagedRelayout::_hold_at_top() {
    QScrollBar* bar = _viewer.verticalScrollBar();
    const QSignalBlocker quiet(bar);
    bar->setValue(0);
}

void StagedRelayout::_step() {
    QTextDocument* const page = _viewer.document();
    if (page != _page || page->characterCount() != _page_length) {
        _finish(false);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QAbstractTextDocumentLayout* const layout = page->documentLayout();
    const int goal = _offset ? _page_length - 1 : _place;
    while (!_reached()) {
        if (clock.elapsed() >= STEP_MS) return;
        const QTextBlock block = page->findBlock(std::min(_laid_out_to + STEP_CHARS, goal));
        _laid_out_bottom = layout->blockBoundingRect(block).bottom();
        _laid_out_to = block.position() + block.length();
    }
    _finish(true);
}

bool StagedRelayout::_reached() const {
    if (!_offset) return _laid_out_to > _place;
    return _laid_out_to >= _page_length ||
           _laid_out_bottom >= *_offset + _viewer.viewport()->height();
}

void StagedRelayout::_finish(bool restore) {
    _steps->stop();
    disconnect(_moved);
    if (restore) _show_place();
    // The scroll area tracks its offset through the value's signal, which the hold kept quiet.
    QScrollBar* bar = _viewer.verticalScrollBar();
    if (bar->value() == 0) emit bar->valueChanged(0);
    _held->release();
    _viewer.viewport()->update();
}

void StagedRelayout::_show_place() {
    QTextDocument* const page = _viewer.document();
    if (page != _page || page->characterCount() != _page_length) return;
    double top = 0;
    if (_offset) {
        top = *_offset;
    } else {
        const Line line = line_at(*page, _place);
        top = line.top + std::min(_into_line, line.height);
    }
    // The scroll range follows the layout from a timer; it has to reach the place now.
    const double laid_out = lay_out_down_to(*page, top + _viewer.viewport()->height());
    emit page->documentLayout()->documentSizeChanged(QSizeF(page->textWidth(), laid_out));
    QScrollBar* bar = _viewer.verticalScrollBar();
    bar->setValue(std::clamp(static_cast<int>(std::lround(top)), bar->minimum(), bar->maximum()));
}

bool StagedRelayout::eventFilter(QObject* watched, QEvent* event) {
    if (!busy()) return false;
    // Keys would move the view from a place not laid out yet; shortcuts still work.
    if (watched == &_viewer && event->type() == QEvent::KeyPress) return true;
    if (watched == _viewport && event->type() == QEvent::Resize) _held->place();
    return false;
}

}  // namespace folvane
