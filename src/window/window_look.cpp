/*
 * Gives the window's bar, Contents tree, buttons and page one of two colour tables, and paints by
 * hand the parts the widget style would draw otherwise. The shape functions set fonts, margins and
 * the tree's delegate, none of which depend on the theme; apply then looks widgets up by object
 * name or type and hands each its colours, and can run again when the theme changes. The tree must
 * be shaped before apply runs, since apply finds the row painter through the tree's delegate.
 * Style sheets go through set_style_sheet, which holds them back until the widget is polished.
 */
#include "window_look.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMargins>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QTreeView>
#include <QVariant>
#include <algorithm>

#include "find_bar.h"
#include "window_style.h"

namespace folvane::window_look {
namespace {

// The symbol's square and the padding around it, as the design sizes the buttons.
constexpr QSize BUTTON_SIZE(43, 37);
constexpr qreal BUTTON_RADIUS = 8.0;

// A Contents row: its title's padding within the row, and the rounding of its shapes.
constexpr int ROW_PADDING_X = 6;
constexpr int ROW_PADDING_Y = 5;
constexpr qreal ROW_RADIUS = 6.0;
// The size of the tree's titles.
constexpr int TREE_TEXT_PIXELS = 13;
// The app bar's title, and the Contents header with its spaced capitals and its padding.
constexpr int TITLE_PIXELS = 16;
constexpr int HEADER_PIXELS = 11;
constexpr qreal HEADER_LETTER_SPACING = 2.0;
constexpr QMargins HEADER_PADDING(19, 15, 16, 9);

// The bar's line is fully transparent here, which Pane::paintEvent takes as no line at all. The
// button colours are white washes laid over the bar's own colour: 46 of 255 is about 18% white for
// hover, 71 about 28% for pressed.
const Colours LIGHT = {
    .ground = QColor(0xff, 0xff, 0xff),
    .text = QColor(0x1f, 0x23, 0x28),
    .bar = QColor(0x09, 0x69, 0xda),
    .bar_text = QColor(0xff, 0xff, 0xff),
    .bar_line = QColor(Qt::transparent),
    .button_hover = QColor(255, 255, 255, 46),
    .button_pressed = QColor(255, 255, 255, 71),
    .pane = QColor(0xf6, 0xf8, 0xfa),
    .pane_line = QColor(0xd1, 0xd9, 0xe0),
    .header_text = QColor(0x59, 0x63, 0x6e),
    .row_hover = QColor(0xea, 0xee, 0xf2),
    .row_selected = QColor(0xdd, 0xf4, 0xff),
    .row_selected_text = QColor(0x09, 0x69, 0xda),
};

// The bar and the Contents pane share one ground here, and the bar has an opaque line, so unlike
// in the light table it does get an edge. The washes are weaker: 31 of 255 is about 12% white, 51
// is 20%.
const Colours DARK = {
    .ground = QColor(0x0d, 0x11, 0x17),
    .text = QColor(0xf0, 0xf6, 0xfc),
    .bar = QColor(0x15, 0x1b, 0x23),
    .bar_text = QColor(0xf0, 0xf6, 0xfc),
    .bar_line = QColor(0x3d, 0x44, 0x4d),
    .button_hover = QColor(255, 255, 255, 31),
    .button_pressed = QColor(255, 255, 255, 51),
    .pane = QColor(0x15, 0x1b, 0x23),
    .pane_line = QColor(0x3d, 0x44, 0x4d),
    .header_text = QColor(0x91, 0x98, 0xa1),
    .row_hover = QColor(0x26, 0x2c, 0x36),
    .row_selected = QColor(0x17, 0x2c, 0x4b),
    .row_selected_text = QColor(0x44, 0x93, 0xf8),
};

// Sets three roles because the widgets read different ones: labels draw with WindowText, item
// views with Text, BarButton with ButtonText. Starting from the widget's own palette keeps its
// other roles as they were.
void set_text_colour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    widget.setPalette(palette);
}

// A plain child widget does not paint its Window colour by itself; without the auto-fill flag the
// palette change would not show.
void set_ground(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// Paints the hover and selection shapes under the tree's rows and draws each title in its
// padding. The shapes span the row from the left end of its indentation, so a row reads as one
// box, not as the indentation's box and the item's with a notch between them.
class ContentsRows final : public QStyledItemDelegate {
public:
    // The titles' own font, not the tree's: a font set on the tree is measured at once, and at
    // start-up the tree has no rows to show in it.
    explicit ContentsRows(QTreeView& tree) : QStyledItemDelegate(&tree), _tree(tree) {
        // Only the size is set, so resolving this font against another in in_title_font takes the
        // family, weight and the rest from the other.
        _font.setPixelSize(TREE_TEXT_PIXELS);
    }

    // Does not repaint; the caller updates the tree's viewport afterwards, as apply does.
    void set_colours(const QColor& hover, const QColor& selected, const QColor& selected_text) {
        _hover = hover;
        _selected = selected;
        _selected_text = selected_text;
    }

    // Adds the padding that paint takes off again, so the two must change together: a title
    // measured at 100 by 17 pixels asks for 112 by 27, and paint insets that back to 100 by 17.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(in_title_font(option), index) +
               QSize(2 * ROW_PADDING_X, 2 * ROW_PADDING_Y);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem title = in_title_font(option);
        // Read before the state flags are cleared below, as the title's colour still depends on
        // it.
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // The shapes are painted under the whole row already; the item adds none, nor a focus
        // frame.
        title.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
        // With the selected flag gone the style draws the title in the Text role, not
        // HighlightedText, so the selected colour has to go there.
        if (selected) title.palette.setColor(QPalette::Text, _selected_text);
        title.rect.adjust(ROW_PADDING_X, ROW_PADDING_Y, -ROW_PADDING_X, -ROW_PADDING_Y);
        QStyledItemDelegate::paint(painter, title, index);
    }

protected:
    // Watches the tree's viewport. A filter sees the paint event before the tree does, so shapes
    // painted here end up beneath the rows the tree then draws.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::HoverEnter:
            case QEvent::HoverMove:
                // Off the rows indexAt gives an invalid index, which clears the hover just as
                // leaving the viewport does.
                _hovered = _tree.indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
                break;
            case QEvent::HoverLeave:
                _hovered = QPersistentModelIndex();
                break;
            case QEvent::Paint:
                _paint_shapes();
                break;
            default:
                break;
        }
        // The base class handles editor events here; it lets the hover and paint events through,
        // so the tree still gets them.
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    // The option carries font and metrics separately, so both are replaced; with the old metrics
    // the title would be measured in one font and drawn in another. sizeHint and paint both come
    // through here and so agree.
    QStyleOptionViewItem in_title_font(const QStyleOptionViewItem& option) const {
        QStyleOptionViewItem in_font = option;
        in_font.font = _font.resolve(option.font);
        in_font.fontMetrics = QFontMetrics(in_font.font);
        return in_font;
    }

    // Columns are left out of the comparison, as selectedRows gives column 0 while the mouse may
    // be over another. Invalid indexes match nothing, not even each other.
    static bool same_row(const QModelIndex& a, const QModelIndex& b) {
        return a.isValid() && b.isValid() && a.row() == b.row() && a.parent() == b.parent();
    }

    void _paint_shapes() {
        QList<QModelIndex> rows;
        if (const QItemSelectionModel* selection = _tree.selectionModel())
            rows = selection->selectedRows();
        // A row both selected and hovered is painted once, as selected. With row 3 selected,
        // hovering row 3 gives one shape; hovering row 5 gives two.
        const bool hovered_is_selected =
            std::any_of(rows.begin(), rows.end(),
                        [this](const QModelIndex& row) { return same_row(row, _hovered); });
        if (_hovered.isValid() && !hovered_is_selected) rows.append(_hovered);
        if (rows.isEmpty()) return;

        QPainter painter(_tree.viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (const QModelIndex& index : rows) {
            const QRect item = _tree.visualRect(index);
            if (!item.isValid()) continue;  // inside a collapsed branch
            // The same span QTreeView::drawRow gives the indentation and the item together.
            const QRectF row(_tree.columnViewportPosition(0), item.y(),
                             _tree.header()->sectionSize(0), item.height());
            const bool selected = _tree.selectionModel()->isSelected(index);
            painter.setBrush(selected ? _selected : _hover);
            painter.drawRoundedRect(row, ROW_RADIUS, ROW_RADIUS);
        }
    }

    // Also the delegate's parent, so the tree outlives this reference's use.
    QTreeView& _tree;
    QFont _font;
    // Persistent, so it follows its row as others are inserted or removed and turns invalid if the
    // row itself goes, instead of pointing at a stale one.
    QPersistentModelIndex _hovered;
    QColor _hover;
    QColor _selected;
    QColor _selected_text;
};

// Dynamic property holding the sheet until polish. Its presence also marks that a SheetOnPolish is
// already installed.
const char* const PENDING_SHEET = "folvanePendingStyleSheet";

// Applies the pending sheet once, at the widget's polish, then removes itself. It is the widget's
// child, so it goes with a widget that is never polished.
class SheetOnPolish final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            auto* widget = static_cast<QWidget*>(watched);
            widget->setStyleSheet(widget->property(PENDING_SHEET).toString());
            // An invalid value removes a dynamic property, so the widget no longer counts as
            // having a sheet pending.
            widget->setProperty(PENDING_SHEET, QVariant());
            widget->removeEventFilter(this);
            // Not deleted directly, as this object's own eventFilter is still running.
            deleteLater();
        }
        // The widget must still get its Polish event.
        return false;
    }
};

}  // namespace

// Before polish only the last sheet counts: a light one followed by a dark one overwrites the
// property, and the dark one alone is applied.
void set_style_sheet(QWidget& widget, const QString& sheet) {
    if (widget.testAttribute(Qt::WA_WState_Polished)) {
        widget.setStyleSheet(sheet);
        return;
    }
    // Tested before the property is set below; the other way round no filter would ever be
    // installed.
    if (!widget.property(PENDING_SHEET).isValid())
        widget.installEventFilter(new SheetOnPolish(&widget));
    widget.setProperty(PENDING_SHEET, sheet);
}

const Colours& colours(bool dark) {
    return dark ? DARK : LIGHT;
}

Pane::Pane(QWidget* parent, Qt::Edge line_edge) : QWidget(parent), _line_edge(line_edge) {}

void Pane::set_colours(const QColor& ground, const QColor& line) {
    _ground = ground;
    _line = line;
    update();
}

void Pane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), _ground);
    if (_line.alpha() == 0) return;
    // QRect's bottom and right are the last pixels inside it: in a pane 40 high, bottom is 39, so
    // the one-pixel line stays within the widget.
    const QRect area = rect();
    switch (_line_edge) {
        case Qt::TopEdge:
            painter.fillRect(area.left(), area.top(), area.width(), 1, _line);
            break;
        case Qt::BottomEdge:
            painter.fillRect(area.left(), area.bottom(), area.width(), 1, _line);
            break;
        case Qt::LeftEdge:
            painter.fillRect(area.left(), area.top(), 1, area.height(), _line);
            break;
        case Qt::RightEdge:
            painter.fillRect(area.right(), area.top(), 1, area.height(), _line);
            break;
    }
}

BarButton::BarButton(QWidget* parent) : QToolButton(parent) {
    // Auto-raise also makes QToolButton repaint as the mouse enters and leaves, which the hover
    // wash in paintEvent relies on.
    setAutoRaise(true);
    // Where one of the icon fonts is installed the glyph is drawn in it; elsewhere a drawing
    // stands in for it (window_style::show_drawn_icon).
    setFont(window_style::icon_font());
}

QSize BarButton::sizeHint() const {
    return BUTTON_SIZE;
}

// Equal to sizeHint, so a layout short of room does not squeeze the button.
QSize BarButton::minimumSizeHint() const {
    return BUTTON_SIZE;
}

// The symbol's colour travels through the palette, where paintEvent reads ButtonText; the two
// washes are kept as members.
void BarButton::set_colours(const QColor& symbol, const QColor& hover, const QColor& pressed) {
    set_text_colour(*this, symbol);
    _hover = hover;
    _pressed = pressed;
    update();
}

// Draws everything itself, without the style: first the wash, then either the icon or the text,
// never both.
void BarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool menu_open = menu() != nullptr && menu()->isVisible();
    // Pressed wins over hover, and an open menu counts as pressed so the button stays marked while
    // its menu shows. Otherwise the colour stays invalid and no wash is painted.
    const QColor wash = isDown() || menu_open ? _pressed : underMouse() ? _hover : QColor();
    if (wash.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), BUTTON_RADIUS, BUTTON_RADIUS);
    }
    if (!icon().isNull()) {
        QRect square(QPoint(0, 0), iconSize());
        square.moveCenter(rect().center());
        icon().paint(&painter, square, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        return;
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void shape_bar_title(QLabel& title) {
    QFont font = title.font();
    font.setPixelSize(TITLE_PIXELS);
    font.setWeight(QFont::DemiBold);
    title.setFont(font);
}

void shape_contents_header(QLabel& header) {
    QFont font = header.font();
    font.setPixelSize(HEADER_PIXELS);
    font.setWeight(QFont::DemiBold);
    // Absolute spacing is in pixels added between letters, not a percentage of their width.
    font.setLetterSpacing(QFont::AbsoluteSpacing, HEADER_LETTER_SPACING);
    header.setFont(font);
    header.setContentsMargins(HEADER_PADDING);
}

void shape_contents_rows(QTreeView& tree) {
    // setItemDelegate takes no ownership; the delegate is freed as the tree's child. Call this
    // once for a tree, as each call adds another delegate and filter.
    auto* rows = new ContentsRows(tree);
    tree.setItemDelegate(rows);
    // Qt runs the filter installed last first, so this one comes before the tree's own handling of
    // its viewport.
    tree.viewport()->installEventFilter(rows);
    // Without this attribute the viewport gets no hover events and no row would be marked under
    // the mouse.
    tree.viewport()->setAttribute(Qt::WA_Hover);
    tree.setFrameShape(QFrame::NoFrame);
    tree.setAutoFillBackground(false);
    tree.viewport()->setAutoFillBackground(false);
}

// A widget that is not found, or is of another class than expected, is skipped. Colours reach only
// widgets that exist now: a button made later needs another call.
void apply(QWidget& window, bool dark) {
    const Colours& look = colours(dark);
    if (auto* central = window.findChild<QWidget*>(QStringLiteral("central"))) {
        set_ground(*central, look.ground);
        set_text_colour(*central, look.text);
    }
    if (auto* bar = dynamic_cast<Pane*>(window.findChild<QWidget*>(QStringLiteral("appBar")))) {
        bar->set_colours(look.bar, look.bar_line);
        for (QToolButton* button : bar->findChildren<QToolButton*>())
            if (auto* bar_button = dynamic_cast<BarButton*>(button))
                bar_button->set_colours(look.bar_text, look.button_hover, look.button_pressed);
    }
    if (auto* title = window.findChild<QLabel*>(QStringLiteral("appTitle")))
        set_text_colour(*title, look.bar_text);
    if (auto* pane = dynamic_cast<Pane*>(window.findChild<QWidget*>(QStringLiteral("tocPane"))))
        pane->set_colours(look.pane, look.pane_line);
    if (auto* header = window.findChild<QLabel*>(QStringLiteral("tocHeader")))
        set_text_colour(*header, look.header_text);
    if (auto* divider = window.findChild<QWidget*>(QStringLiteral("tocDivider")))
        set_ground(*divider, look.pane_line);
    if (auto* tree = window.findChild<QTreeView*>(QStringLiteral("tocTree"))) {
        set_text_colour(*tree, look.text);
        // The rows' shapes are ContentsRows' own; the style's square fill of a selected row's
        // indentation shows nothing.
        QPalette palette = tree->palette();
        // The palette was copied after set_text_colour, so writing it back keeps the text colour
        // just set.
        palette.setColor(QPalette::Highlight, Qt::transparent);
        palette.setColor(QPalette::HighlightedText, look.row_selected_text);
        tree->setPalette(palette);
        if (auto* rows = dynamic_cast<ContentsRows*>(tree->itemDelegate()))
            rows->set_colours(look.row_hover, look.row_selected, look.row_selected_text);
        // Hover and selection colours live in the delegate, whose setter does not repaint.
        tree->viewport()->update();
    }
    // The page's ground and text (page_look gives the light ones; the dark ones match them).
    if (auto* viewer = window.findChild<QTextBrowser*>()) {
        QPalette palette = viewer->palette();
        // The Disabled group keeps its colours, unlike in set_text_colour, which sets a role for
        // all groups.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Text, look.text);
            palette.setColor(group, QPalette::Base, look.ground);
        }
        viewer->setPalette(palette);
    }
    if (auto* find_bar = window.findChild<FindBar*>())
        set_style_sheet(*find_bar, window_style::find_bar_style_sheet(dark));
    // There can be several copy buttons under the one name, so all are visited; those not polished
    // yet take the sheet when they are.
    for (QToolButton* copy : window.findChildren<QToolButton*>(QStringLiteral("copyCode")))
        set_style_sheet(*copy, window_style::copy_button_style_sheet(dark));
}

}  // namespace folvane::window_look
