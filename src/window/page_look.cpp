#include "page_look.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <algorithm>
#include <cmath>
#include <optional>

#include "face_memo.h"
#include "font_families.h"
#include "page_height_limit.h"
#include "staged_relayout.h"
#include "table_widths.h"

namespace folvane::page_look {

const QColor PAGE_TEXT(0x1f, 0x23, 0x28);

namespace {

const QColor PAGE_BACKGROUND(0xff, 0xff, 0xff);

int column_width(int pixel_size) {
    return static_cast<int>(std::lround(COLUMN_EMS * pixel_size));
}

int column_width(const QTextBrowser& viewer) {
    return column_width(QFontInfo(viewer.font()).pixelSize());
}

// The width the page is laid out at: the viewport's, or one held wider than a narrow window.
int page_width(const QTextBrowser& viewer) {
    return viewer.lineWrapMode() == QTextEdit::FixedPixelWidth ? viewer.lineWrapColumnOrWidth()
                                                               : viewer.viewport()->width();
}

// The text's width in a window as wide as the viewport, with the page's text `pixel_size` high.
int natural_text_width(const QTextBrowser& viewer, int pixel_size) {
    return std::max(
        1, std::min(column_width(pixel_size), viewer.viewport()->width() - 2 * PAGE_MARGIN));
}

// How much wider than the estimate's narrowest a held page is: the estimate comes from the
// page's first part, and each correction of it lays the page out again.
constexpr double HELD_WIDTH_HEADROOM = 1.1;
// The widest a held page gets, in columns: lines that don't wrap keep their height at any
// width, and widening for them would never end.
constexpr double MAX_HELD_COLUMNS = 4.0;

double narrowest_text_width(QTextBrowser& viewer) {
    return page_height_limit::narrowest_width(
        *viewer.document(), static_cast<double>(QFontInfo(viewer.font()).pixelSize()));
}

// Refits the column when the viewport's width or the page font changes.
class ColumnFitter final : public QObject {
public:
    explicit ColumnFitter(QTextBrowser& viewer)
        : QObject(&viewer),
          _viewer(viewer),
          _viewport(viewer.viewport()),
          _relayout(&StagedRelayout::of(viewer)) {
        setObjectName(QStringLiteral("column_fitter"));
    }

    // Where the window is so narrow that the page would pass the height Qt can lay out, the
    // page keeps the narrowest width within it and scrolls sideways; else it follows the
    // viewport. A page held wider stays so until the window is as wide: its estimate is taken
    // again from its top each time it is laid out anew, and would let it go too soon.
    void hold_page_width() {
        QTextDocument* const page = _viewer.document();
        const bool held = _viewer.lineWrapMode() == QTextEdit::FixedPixelWidth;
        const int natural = natural_text_width(_viewer, QFontInfo(_viewer.font()).pixelSize());
        const double narrowest = narrowest_text_width(_viewer);
        if (narrowest > natural) {
            const double widest = MAX_HELD_COLUMNS * column_width(_viewer);
            int width =
                static_cast<int>(std::ceil(std::min(narrowest * HELD_WIDTH_HEADROOM, widest))) +
                2 * PAGE_MARGIN;
            if (held && page == _held_page)
                width = std::max(width, _viewer.lineWrapColumnOrWidth());
            _held_page = page;
            if (held && _viewer.lineWrapColumnOrWidth() == width) return;
            _viewer.setLineWrapColumnOrWidth(width);
            _viewer.setLineWrapMode(QTextEdit::FixedPixelWidth);
        } else if (held && (page != _held_page || natural >= text_width(_viewer))) {
            _held_page = nullptr;
            _viewer.setLineWrapMode(QTextEdit::WidgetWidth);
        }
    }

    // Checks the page's height again as Qt lays more of `page` out: the first estimate, from
    // the page's top, may run short of the whole.
    void watch(QTextDocument* page) {
        if (page == _watched) return;
        disconnect(_grown);
        _watched = page;
        _grown = connect(page->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                         this, [this] {
                             if (_check_posted) return;
                             _check_posted = true;
                             // Not from inside Qt's layout step: a new width restarts it.
                             QMetaObject::invokeMethod(
                                 this, [this] { _check(); }, Qt::QueuedConnection);
                         });
    }

protected:
    // The viewport is compared by its stored address: while the browser is torn down its
    // children still send events, and the browser is no longer a scroll area to ask.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool resized = watched == _viewport && event->type() == QEvent::Resize;
        const bool zoomed = watched == &_viewer && event->type() == QEvent::FontChange;
        if (!resized && !zoomed) return false;
        // Seen before Qt lays the page out again, which it does for a new width (as
        // QTextEdit decides) or text size; a new height alone keeps the lines.
        if (zoomed || static_cast<const QResizeEvent*>(event)->oldSize().width() !=
                          static_cast<const QResizeEvent*>(event)->size().width())
            _relayout->before_rewrap();
        fit_column(_viewer);
        return false;
    }

private:
    void _check() {
        _check_posted = false;
        if (_viewer.document() != _watched) return;
        if (narrowest_text_width(_viewer) <= text_width(_viewer) ||
            text_width(_viewer) >= MAX_HELD_COLUMNS * column_width(_viewer))
            return;
        _relayout->before_rewrap();
        fit_column(_viewer);
    }

    QTextBrowser& _viewer;
    const QObject* _viewport;
    StagedRelayout* _relayout;  // the viewer's child
    QPointer<QTextDocument> _watched;
    QPointer<QTextDocument> _held_page;
    QMetaObject::Connection _grown;
    bool _check_posted = false;
};

// Setting the root frame's or a table's format has Qt lay the page out at once from there,
// down to the end where the layout was complete. With a null page size it only drops the
// blocks' layouts; putting the size back then restarts the layout from the top, in steps.
class LayoutPause {
public:
    explicit LayoutPause(QTextDocument& page) : _page(page), _size(page.pageSize()) {}
    ~LayoutPause() {
        if (_paused) _page.setPageSize(_size);
    }
    LayoutPause(const LayoutPause&) = delete;
    LayoutPause& operator=(const LayoutPause&) = delete;

    void begin() {
        if (_paused || _size.isNull()) return;
        _paused = true;
        _page.setPageSize(QSizeF(0, 0));
    }

private:
    QTextDocument& _page;
    const QSizeF _size;
    bool _paused = false;
};

// The face a browser takes for `faces`. An installed one is found at once; the face the system
// maps the missing names to costs a search of its font rules per name, so it is kept from one
// start to the next.
QString page_face(const QStringList& faces) {
    const QStringList installed = QFontDatabase::families();
    if (std::optional<QString> face = font_families::first_installed(faces, installed))
        return *face;
    const QByteArray key = face_memo::key(faces, installed, face_memo::config_stamps());
    // A kept face no longer installed is of other fonts, whatever the key says.
    if (std::optional<QString> kept = face_memo::stored_face(key);
        kept && font_families::is_installed(*kept, installed))
        return *kept;
    const auto resolve = [](const QString& face) { return QFontInfo(QFont(face)).family(); };
    const QString chosen = font_families::browser_face(
        faces, installed, resolve(QStringLiteral("sans-serif")), resolve);
    face_memo::store_face(key, chosen);
    return chosen;
}

}  // namespace

void set_up_viewer(QTextBrowser& viewer) {
    QFont font = viewer.font();
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    font.setPointSizeF(points * PAGE_TEXT_SCALE);
    // GitHub's faces in GitHub's order, resolved as a browser resolves them, so that the page
    // takes the face a browser takes on this machine.
    QStringList faces = {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                         QStringLiteral("Helvetica"), QStringLiteral("Arial")};
#if defined(Q_OS_MACOS)
    faces.prepend(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());  // -apple-system
#endif
    font.setFamilies({page_face(faces), QStringLiteral("sans-serif")});
    viewer.setFont(font);

    // The page's text and background are the palette's (style.css has no rule for the body).
    QPalette palette = viewer.palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, PAGE_TEXT);
        palette.setColor(group, QPalette::Base, PAGE_BACKGROUND);
    }
    viewer.setPalette(palette);
    viewer.document()->setDocumentMargin(PAGE_MARGIN);
}

// Qt gives the page the width of its widest content plus the side margins, and the scroll bar
// the part of that past the view. Content wider than the column by less than the right margin
// (a table whose collapsed borders round up by a pixel, at every width) still ends inside the
// view, so it leaves no range to scroll.
void drop_range_within_margin(QTextBrowser& viewer) {
    QScrollBar* bar = viewer.horizontalScrollBar();
    if (bar->maximum() <= 0) return;
    const double right_margin = viewer.document()->rootFrame()->frameFormat().rightMargin();
    if (bar->maximum() <= right_margin) bar->setRange(0, 0);
}

void keep_column_fitted(QTextBrowser& viewer) {
    auto* fitter = new ColumnFitter(viewer);
    viewer.installEventFilter(fitter);
    viewer.viewport()->installEventFilter(fitter);
    QObject::connect(viewer.horizontalScrollBar(), &QScrollBar::rangeChanged, fitter,
                     [&viewer] { drop_range_within_margin(viewer); });
    fit_column(viewer);
}

int text_width(const QTextBrowser& viewer) {
    return std::max(1, std::min(column_width(viewer), page_width(viewer) - 2 * PAGE_MARGIN));
}

QTextDocument* new_page(QTextBrowser& viewer) {
    const QTextDocument* const shown = viewer.document();
    auto* page = new QTextDocument(&viewer);
    page->setDocumentMargin(shown->documentMargin());
    page->setDefaultFont(shown->defaultFont());
    page->setDefaultStyleSheet(shown->defaultStyleSheet());
    page->setDefaultTextOption(shown->defaultTextOption());
    page->setIndentWidth(shown->indentWidth());
    page->setUseDesignMetrics(shown->useDesignMetrics());
    page->setUndoRedoEnabled(false);
    return page;
}

void fit_column(QTextBrowser& viewer) {
    if (auto* fitter = static_cast<ColumnFitter*>(viewer.findChild<QObject*>(
            QStringLiteral("column_fitter"), Qt::FindDirectChildrenOnly))) {
        fitter->watch(viewer.document());
        fitter->hold_page_width();
    }
    fit_column(viewer, *viewer.document());
}

void fit_column(const QTextBrowser& viewer, QTextDocument& page) {
    const int column = column_width(viewer);
    const int width = page_width(viewer);
    const int side = std::max(PAGE_MARGIN, (width - column) / 2);
    // GitHub indents each list level by 2 em, zoomed or not; Qt's own step is 40 px.
    const qreal indent = 2 * QFontInfo(viewer.font()).pixelSize();
    LayoutPause pause(page);
    if (page.indentWidth() != indent) {
        pause.begin();
        page.setIndentWidth(indent);
    }
    QTextFrame* root = page.rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // In a narrow window the margins stay and the column narrows: the tables follow it.
    table_widths::fit_tables(page, width - 2 * side, [&pause] { pause.begin(); });
    // Setting the format lays the whole page out again, if in steps; a resize that keeps the
    // margins is common.
    if (format.leftMargin() == side && format.rightMargin() == side) return;
    pause.begin();
    format.setLeftMargin(side);
    format.setRightMargin(side);
    root->setFrameFormat(format);
}

double point_size(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
}

void zoom_by(QTextBrowser& viewer, double base_point_size, double points) {
    QFont font = viewer.font();
    const double current = point_size(font);
    const double size = std::clamp(current + points, MIN_POINT_SIZE,
                                   std::max(MIN_POINT_SIZE, base_point_size * MAX_ZOOM_FACTOR));
    if (size == current) return;
    font.setPointSizeF(size);
    if (size > current) {
        // A larger size the page could not be laid out at is as far as the zoom goes.
        const int pixels = QFontInfo(font).pixelSize();
        const std::optional<double> height = page_height_limit::estimated_height(
            *viewer.document(), natural_text_width(viewer, pixels), static_cast<double>(pixels));
        if (height && *height > page_height_limit::limit()) return;
    }
    viewer.setFont(font);
}

void reset_zoom(QTextBrowser& viewer, double base_point_size) {
    zoom_by(viewer, base_point_size, base_point_size - point_size(viewer.font()));
}

}  // namespace folvane::page_look
