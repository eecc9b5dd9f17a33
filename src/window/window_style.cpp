/*
 * Draws the app bar's symbols as vector icons and hands out the style sheets of the find bar and
 * the copy button by theme. show_drawn_icon reads a button's one-character text, drawn_icon finds
 * the draw function for that glyph and wraps it in an icon engine, and Qt calls the engine back
 * when it needs pixels. The draw functions share a contract: the painter arrives scaled to a
 * 24-unit square, with the pen set and no brush. They may change pen and brush freely, because the
 * engine restores the painter afterwards.
 */
#include "window_style.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QToolButton>
#include <algorithm>
#include <array>

#include "font_families.h"

namespace folvane::window_style {
namespace {

// The find bar and the code box's copy button are the window's only parts with a style sheet:
// neither shows at start-up, and theirs is the look of several kinds of control at once.
const QString FIND_BAR_STYLE = QStringLiteral(R"css(
FindBar { background: #f6f8fa; color: #1f2328; border-top: 1px solid #d1d9e0; }
FindBar QLineEdit { border: 1px solid #d1d9e0; border-radius: 6px; padding: 5px 8px; background: #ffffff; color: #1f2328; }
FindBar QCheckBox { color: #1f2328; background: #f6f8fa; }
FindBar QToolButton { color: #1f2328; background: transparent; border: none; border-radius: 6px; padding: 4px 8px; }
FindBar QToolButton:hover { background: #eaeef2; }
FindBar QPushButton { border: 1px solid #d1d9e0; border-radius: 6px; padding: 5px 12px; background: #ffffff; color: #1f2328; }
FindBar QPushButton:hover { background: #eaeef2; }
#findStatus, #findCount { color: #59636e; }
)css");

const QString COPY_BUTTON_STYLE = QStringLiteral(R"css(
QToolButton#copyCode { background: #f6f8fa; color: #59636e; border: 1px solid #d1d9e0; border-radius: 6px; padding: 3px 8px; font-size: 12px; }
QToolButton#copyCode:hover { background: #eaeef2; color: #1f2328; }
)css");

// In their order of preference.
constexpr std::array<QLatin1StringView, 3> ICON_FONTS = {QLatin1StringView("Segoe Fluent Icons"),
                                                         QLatin1StringView("Segoe MDL2 Assets"),
                                                         QLatin1StringView("Segoe UI Symbol")};

// The glyphs' size; the icons take the same square.
constexpr int GLYPH_PIXEL_SIZE = 18;

// The app bar's symbols, in both themes.
const QColor ICON_COLOUR(0xff, 0xff, 0xff);

// The drawings are made on a 24-unit square, scaled to the icon's size.
constexpr qreal GRID = 24.0;
constexpr qreal STROKE = 1.75;

void draw_search(QPainter& painter) {
    painter.drawEllipse(QPointF(14.0, 10.0), 6.75, 6.75);
    QPen handle = painter.pen();
    handle.setWidthF(STROKE * 1.25);
    painter.setPen(handle);
    // The handle starts on the rim: (9.2, 14.8) lies 4.8 left of and 4.8 below the centre, about
    // 6.79 away against a radius of 6.75, so no gap shows.
    painter.drawLine(QPointF(9.2, 14.8), QPointF(3.5, 20.5));
}

void draw_open(QPainter& painter) {
    // Left open on purpose at (18, 10.5): that point lies on the top edge of the front flap, which
    // completes the outline.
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
    // Qt counts degrees anticlockwise from three o'clock, so the arc starts at the upper left and
    // sweeps 300 degrees clockwise to the lower left, leaving a 60-degree gap. Without arcMoveTo,
    // arcTo would first draw a line from the path's origin to the rim.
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
    // The colour must be read before the pen is dropped, since setPen(Qt::NoPen) installs a fresh
    // pen that no longer carries it.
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
        // The drawing stays square and centred in an oblong rectangle: in one of 30 by 18 the side
        // is 18 and the origin moves 6 to the right. An empty rectangle draws nothing.
        const qreal side = std::min(rect.width(), rect.height());
        if (side <= 0) return;
        QColor colour = _colour;
        // A disabled icon keeps 40% of its colour's own opacity, so a colour that is already
        // translucent fades further.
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

    // Copies the function pointer and the colour; the caller owns the new engine.
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }
    QString key() const override { return QStringLiteral("folvane-drawn"); }

private:
    Drawing _drawing;
    QColor _colour;
};

}  // namespace

const QString& find_bar_style_sheet(bool dark) {
    // Both branches are const QString lvalues, so the result refers to a lasting string. A branch
    // that yielded a temporary would leave the reference dangling.
    return dark ? dark_find_bar_style_sheet() : FIND_BAR_STYLE;
}

const QString& copy_button_style_sheet(bool dark) {
    return dark ? dark_copy_button_style_sheet() : COPY_BUTTON_STYLE;
}

bool has_icon_font(const QStringList& installed_families) {
    return std::any_of(ICON_FONTS.begin(), ICON_FONTS.end(), [&](QLatin1StringView font) {
        return font_families::is_installed(font, installed_families);
    });
}

QIcon drawn_icon(QChar glyph, const QColor& colour) {
    const Drawing drawing = drawing_for(glyph);
    if (drawing == nullptr) return QIcon();
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new DrawnIconEngine(drawing, colour));
}

QFont icon_font() {
    QFont font;
    QStringList families;
    // Qt tries the families in list order, so the array's order decides which installed font is
    // used.
    for (const QLatin1StringView family : ICON_FONTS) families << QString(family);
    font.setFamilies(families);
    font.setPixelSize(GLYPH_PIXEL_SIZE);
    return font;
}

void show_drawn_icon(QToolButton& button) {
    const QString glyph = button.text();
    // An empty or longer text is no glyph, and the button is left as it was. One QChar is enough
    // because the GLYPH_ constants each fit one UTF-16 unit.
    if (glyph.size() != 1) return;
    const QIcon icon = drawn_icon(glyph.front(), ICON_COLOUR);
    if (icon.isNull()) return;
    button.setIcon(icon);
    button.setIconSize(QSize(GLYPH_PIXEL_SIZE, GLYPH_PIXEL_SIZE));
    // The glyph stays as the button's text but is no longer painted beside the icon.
    button.setToolButtonStyle(Qt::ToolButtonIconOnly);
}

}  // namespace folvane::window_style
