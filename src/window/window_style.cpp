#include "window_style.h"

#include <QEvent>
#include <QHeaderView>
#include <QHoverEvent>
#include <QIconEngine>
#include <QItemSelectionModel>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <array>

#include "font_families.h"

namespace folvane::window_style {
namespace {

constexpr QLatin1StringView PRIMARY("#0969da");

const QString STYLE = QStringLiteral(R"css(
QWidget#central { background: #ffffff; color: #1f2328; }
#appBar { background: %1; }
#appTitle { color: #ffffff; font-size: 16px; font-weight: 600; }
#appBar QToolButton { color: #ffffff; background: transparent; border: none; font-family: 'Segoe Fluent Icons', 'Segoe MDL2 Assets', 'Segoe UI Symbol'; font-size: 18px; padding: 8px 11px; border-radius: 8px; }
#appBar QToolButton:hover { background: rgba(255, 255, 255, 0.18); }
#appBar QToolButton:pressed { background: rgba(255, 255, 255, 0.28); }
#appBar QToolButton::menu-indicator { image: none; width: 0; }
#tocPane { background: #f6f8fa; color: #1f2328; border-right: 1px solid #d1d9e0; }
#tocHeader { color: #59636e; font-size: 11px; font-weight: 600; letter-spacing: 2px; padding: 16px 16px 8px 16px; }
#tocDivider { background: #d1d9e0; max-height: 1px; border: none; }
QTreeWidget#tocTree { background: transparent; color: #1f2328; border: none; outline: 0; padding: 4px; font-size: 13px; }
QTreeWidget#tocTree::item { padding: 5px 6px; border-radius: 6px; }
QTreeWidget#tocTree::item:hover { background: #eaeef2; color: #1f2328; }
QTreeWidget#tocTree::item:selected { background: #ddf4ff; color: %1; }
QSplitter::handle { background: transparent; }
FindBar { background: #f6f8fa; color: #1f2328; border-top: 1px solid #d1d9e0; }
FindBar QLineEdit { border: 1px solid #d1d9e0; border-radius: 6px; padding: 5px 8px; background: #ffffff; color: #1f2328; }
FindBar QCheckBox { color: #1f2328; background: #f6f8fa; }
FindBar QToolButton { color: #1f2328; background: transparent; border: none; border-radius: 6px; padding: 4px 8px; }
FindBar QToolButton:hover { background: #eaeef2; }
FindBar QPushButton { border: 1px solid #d1d9e0; border-radius: 6px; padding: 5px 12px; background: #ffffff; color: #1f2328; }
FindBar QPushButton:hover { background: #eaeef2; }
#findStatus, #findCount { color: #59636e; }
QToolButton#copyCode { background: #f6f8fa; color: #59636e; border: 1px solid #d1d9e0; border-radius: 6px; padding: 3px 8px; font-size: 12px; }
QToolButton#copyCode:hover { background: #eaeef2; color: #1f2328; }
)css")
                          .arg(PRIMARY);

// Listed in the style sheet's order of preference.
constexpr std::array<QLatin1StringView, 3> ICON_FONTS = {QLatin1StringView("Segoe Fluent Icons"),
                                                         QLatin1StringView("Segoe MDL2 Assets"),
                                                         QLatin1StringView("Segoe UI Symbol")};

// The style sheet's font-size for the glyphs; the icons take the same square.
constexpr int GLYPH_PIXEL_SIZE = 18;

// The app bar's text colour in the style sheet.
const QColor ICON_COLOUR(0xff, 0xff, 0xff);

// The drawings are made on a 24-unit square, scaled to the icon's size.
constexpr qreal GRID = 24.0;
constexpr qreal STROKE = 1.75;

void draw_search(QPainter& painter) {
    painter.drawEllipse(QPointF(14.0, 10.0), 6.75, 6.75);
    QPen handle = painter.pen();
    handle.setWidthF(STROKE * 1.25);
    painter.setPen(handle);
    painter.drawLine(QPointF(9.2, 14.8), QPointF(3.5, 20.5));
}

void draw_open(QPainter& painter) {
    QPainterPath back;
    back.moveTo(3.0, 19.0);
    back.lineTo(3.0, 5.5);
    back.lineTo(9.0, 5.5);
    back.lineTo(11.0, 7.5);
    back.lineTo(18.0, 7.5);
    back.lineTo(18.0, 10.5);
    painter.drawPath(back);

    QPainterPath front;
    front.moveTo(3.0, 19.0);
    front.lineTo(6.5, 10.5);
    front.lineTo(21.5, 10.5);
    front.lineTo(18.0, 19.0);
    front.closeSubpath();
    painter.drawPath(front);
}

void draw_recent(QPainter& painter) {
    // A clock face whose rim turns back anticlockwise, ending in an arrow at the upper left.
    const QRectF rim(3.5, 3.5, 17.0, 17.0);
    QPainterPath arc;
    arc.arcMoveTo(rim, 150.0);
    arc.arcTo(rim, 150.0, -300.0);
    painter.drawPath(arc);

    QPainterPath arrow;
    arrow.moveTo(3.2, 3.8);
    arrow.lineTo(3.2, 8.6);
    arrow.lineTo(8.0, 8.6);
    painter.drawPath(arrow);

    QPainterPath hands;
    hands.moveTo(12.0, 7.5);
    hands.lineTo(12.0, 12.0);
    hands.lineTo(15.0, 14.5);
    painter.drawPath(hands);
}

void draw_more(QPainter& painter) {
    painter.setBrush(painter.pen().color());
    painter.setPen(Qt::NoPen);
    for (const qreal x : {5.0, 12.0, 19.0}) painter.drawEllipse(QPointF(x, 12.0), 2.0, 2.0);
}

using Drawing = void (*)(QPainter&);

Drawing drawing_for(QChar glyph) {
    switch (glyph.unicode()) {
        case GLYPH_SEARCH:
            return draw_search;
        case GLYPH_OPEN:
            return draw_open;
        case GLYPH_RECENT:
            return draw_recent;
        case GLYPH_MORE:
            return draw_more;
        default:
            return nullptr;
    }
}

// QIcon asks for each pixmap at its size in device pixels, so every scale gets its own rendering
// rather than a resampled bitmap.
class DrawnIconEngine final : public QIconEngine {
public:
    DrawnIconEngine(Drawing drawing, const QColor& colour) : _drawing(drawing), _colour(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal side = std::min(rect.width(), rect.height());
        if (side <= 0) return;
        QColor colour = _colour;
        if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * 0.4f);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / GRID, side / GRID);
        QPen pen(colour, STROKE, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        _drawing(*painter);
        painter->restore();
    }

    // QIconEngine's own pixmap() leaves the pixels around the drawing uninitialised.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }
    QString key() const override { return QStringLiteral("folvane-drawn"); }

private:
    Drawing _drawing;
    QColor _colour;
};

// Watches the tree's viewport: remembers the row under the pointer, and before the tree paints,
// lays each highlighted row's background across the full row width. The tree then paints its
// own two boxes in the same colour on top, so only their outer corners show.
class RowHighlight final : public QObject {
public:
    explicit RowHighlight(QTreeView& tree) : QObject(&tree), _tree(tree) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::HoverEnter:
            case QEvent::HoverMove:
                _hovered = _tree.indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
                break;
            case QEvent::HoverLeave:
                _hovered = QPersistentModelIndex();
                break;
            case QEvent::Paint:
                _paint_row_backgrounds();
                break;
            default:
                break;
        }
        return false;
    }

private:
    static bool same_row(const QModelIndex& a, const QModelIndex& b) {
        return a.isValid() && b.isValid() && a.row() == b.row() && a.parent() == b.parent();
    }

    void _paint_row_backgrounds() {
        QList<QModelIndex> rows;
        if (const QItemSelectionModel* selection = _tree.selectionModel())
            rows = selection->selectedRows();
        if (_hovered.isValid() &&
            std::none_of(rows.begin(), rows.end(),
                         [this](const QModelIndex& row) { return same_row(row, _hovered); }))
            rows.append(_hovered);
        if (rows.isEmpty()) return;

        QWidget* viewport = _tree.viewport();
        QPainter painter(viewport);
        for (const QModelIndex& index : rows) {
            const QRect item = _tree.visualRect(index);
            if (!item.isValid()) continue;  // inside a collapsed branch
            QStyleOptionViewItem option;
            option.initFrom(&_tree);
            option.index = index;
            option.showDecorationSelected = true;
            option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
            // The same span QTreeView::drawRow gives the indentation and the item together.
            option.rect = QRect(_tree.columnViewportPosition(0), item.y(),
                                _tree.header()->sectionSize(0), item.height());
            option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
            option.state.setFlag(QStyle::State_Selected, _tree.selectionModel()->isSelected(index));
            option.state.setFlag(QStyle::State_MouseOver, same_row(index, _hovered));
            _tree.style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, &_tree);
        }
    }

    QTreeView& _tree;
    QPersistentModelIndex _hovered;
};

}  // namespace

const QString& style_sheet() {
    return STYLE;
}

bool has_icon_font(const QStringList& installed_families) {
    return std::any_of(ICON_FONTS.begin(), ICON_FONTS.end(), [&](QLatin1StringView font) {
        return font_families::is_installed(font, installed_families);
    });
}

QIcon drawn_icon(QChar glyph, const QColor& colour) {
    const Drawing drawing = drawing_for(glyph);
    if (drawing == nullptr) return QIcon();
    return QIcon(new DrawnIconEngine(drawing, colour));
}

void show_drawn_icon(QToolButton& button) {
    const QString glyph = button.text();
    if (glyph.size() != 1) return;
    const QIcon icon = drawn_icon(glyph.front(), ICON_COLOUR);
    if (icon.isNull()) return;
    button.setIcon(icon);
    button.setIconSize(QSize(GLYPH_PIXEL_SIZE, GLYPH_PIXEL_SIZE));
    button.setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void join_row_highlights(QTreeView& tree) {
    tree.viewport()->installEventFilter(new RowHighlight(tree));
}

}  // namespace folvane::window_style
