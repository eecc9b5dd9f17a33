#include "page_view.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "page_look.h"
#include "page_position.h"

namespace folvane {
namespace {

// "images/logo.png" -> "images/logo@2x.png"; empty where the name has no suffix or is one.
QUrl double_density_sibling(const QUrl& name) {
    const QString path = name.path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= path.lastIndexOf(QLatin1Char('/')) + 1 || path.contains(QLatin1String("@2x")))
        return {};
    QUrl sibling = name;
    sibling.setPath(path.left(dot) + QLatin1String("@2x") + path.mid(dot));
    return sibling;
}

// +1 a page down, -1 a page up, 0 for any other key.
int page_direction(QKeyEvent& event) {
    if (event.matches(QKeySequence::MoveToNextPage)) return 1;
    if (event.matches(QKeySequence::MoveToPreviousPage)) return -1;
    if (event.key() != Qt::Key_Space) return 0;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) return 1;
    if (modifiers == Qt::ShiftModifier) return -1;
    return 0;
}

// Headings carry their id as a title only to keep Qt's import fast (see the renderer); as a
// tooltip it would just repeat the id. Titles written in the document still show.
class HeadingTitleFilter : public QObject {
public:
    explicit HeadingTitleFilter(QTextBrowser* viewer) : QObject(viewer), _viewer(viewer) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip && is_heading_title(static_cast<QHelpEvent*>(event))) {
            QToolTip::hideText();
            // Accepted, or the application hands it on to the viewer, which shows the title.
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Qt gives the anchor to the heading's first letter only, the title to all of them.
    bool is_heading_title(const QHelpEvent* event) const {
        const QTextCursor cursor = _viewer->cursorForPosition(event->pos());
        const QString title = cursor.charFormat().toolTip();
        return !title.isEmpty() && block_has_anchor(cursor.block(), title);
    }

    QTextBrowser* _viewer;
};

}  // namespace

PageView::PageView(QWidget* parent) : QTextBrowser(parent) {
    // Process-wide, but the page's pictures are the only ones that come from outside.
    QImageReader::setAllocationLimit(MAX_DECODED_IMAGE_MIB);
    viewport()->installEventFilter(new HeadingTitleFilter(this));
}

// Qt keeps what it was given for each name until the page is replaced, so a budget per page
// bounds the whole page; it starts again when the content changes.
PageImageAllowance& PageView::_allowance() {
    if (_allowance_page != document()) {
        _allowance_page = document();
        connect(document(), &QTextDocument::contentsChange, this, &PageView::_page_changed,
                Qt::UniqueConnection);
        _page_allowance = {};
    }
    return _page_allowance;
}

void PageView::_page_changed() {
    _page_allowance = {};
}

int PageView::page_step() const {
    // One line of the viewer's font is less than a line as the page lays it out (its line
    // height, the gap after a paragraph, a table row's padding), so the last line in view would
    // scroll out of sight. Three keep it whole; a small view keeps an eighth of itself.
    const int height = viewport()->height();
    const int line = QFontMetrics(font()).lineSpacing();
    const int overlap = std::max(line, std::min(3 * line, height / 8));
    return std::max(1, height - overlap);
}

void PageView::keyPressEvent(QKeyEvent* event) {
    // Qt moves a whole screen, so the line that was at the bottom is lost from sight.
    const int direction = page_direction(*event);
    if (direction == 0) {
        QTextBrowser::keyPressEvent(event);
        return;
    }
    event->accept();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + direction * page_step());
}

QVariant PageView::loadResource(int type, const QUrl& name) {
    // Not a null value: Qt would read the resource itself.
    if (type != QTextDocument::ImageResource) return QVariant::fromValue(QByteArray());
    PageImageAllowance& allowance = _allowance();
    const PageImage read = read_page_image(name, searchPaths(), allowance.read);
    if (read.picture.isNull()) return stand_in_image(read.missing);
    QImage image = read.picture;

    const qreal device_ratio = viewport()->devicePixelRatioF();
    // Qt looks for name@2x itself where the name is a path from the working directory, and
    // then asks for that file.
    qreal image_ratio = name.path().contains(QLatin1String("@2x")) ? 2.0 : 1.0;
    if (device_ratio >= 2.0 && image_ratio == 1.0) {
        const QUrl sibling = double_density_sibling(name);
        if (!sibling.isEmpty()) {
            const QImage sharper = read_page_image(sibling, searchPaths(), allowance.read).picture;
            if (!sharper.isNull()) {
                image = sharper;
                image_ratio = 2.0;
            }
        }
    }

    const int column = page_look::text_width(*this);
    if (image.width() / image_ratio > column) {
        // Scaled here, smoothly, to the screen's pixels: Qt would shrink it when painting,
        // picking pixels.
        image = image.scaledToWidth(static_cast<int>(std::lround(column * device_ratio)),
                                    Qt::SmoothTransformation);
        image_ratio = device_ratio;
    }
    if (!allowance.keep(image)) return stand_in_image(PageImage::Missing::refused);
    image.setDevicePixelRatio(image_ratio);
    return image;
}

}  // namespace folvane
