#pragma once

// The window's own colours and shapes, light or dark (GitHub's). The parts on screen from the
// first paint (the window's ground, the app bar, the Contents pane) take them from palettes,
// fonts and a few painting classes rather than from a style sheet: a style sheet over them was
// a tenth of start-up. The find bar and the code box's copy button, shown later, keep theirs.

#include <QColor>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QTreeView;

namespace folvane::window_look {

struct Colours {
    QColor ground;             // behind the panes
    QColor text;               // the panes' text
    QColor bar;                // the app bar
    QColor bar_text;           // its title and icons
    QColor bar_line;           // the line under the app bar; transparent for none
    QColor button_hover;       // over an app-bar button under the pointer
    QColor button_pressed;     // over one held down, or with its menu open
    QColor pane;               // the Contents pane
    QColor pane_line;          // its right edge and the line under its header
    QColor header_text;        // "CONTENTS"
    QColor row_hover;          // a Contents row under the pointer
    QColor row_selected;       // the current Contents row
    QColor row_selected_text;  // its title
};

const Colours& colours(bool dark);

// A widget that paints its ground in one colour, with a one-pixel line along one edge.
class Pane : public QWidget {
public:
    explicit Pane(QWidget* parent, Qt::Edge line_edge);
    void set_colours(const QColor& ground, const QColor& line);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Edge _line_edge;
    QColor _ground;
    QColor _line;
};

// An app-bar button: its icon (or its glyph, in one of the icon fonts) alone, centred, on a rounded
// wash while the pointer is over it or it is held down.
class BarButton : public QToolButton {
public:
    explicit BarButton(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void set_colours(const QColor& symbol, const QColor& hover, const QColor& pressed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _hover;
    QColor _pressed;
};

// How far the Contents tree sits in from the pane's edges (a layout's margins).
inline constexpr int TREE_INSET = 4;

// The fonts and padding of the app bar's title and the Contents pane's header.
void shape_bar_title(QLabel& title);
void shape_contents_header(QLabel& header);

// The Contents tree's rows: their size and padding, and the hover and selection shapes, which
// span the whole row, its indentation included, as one rounded box.
void shape_contents_rows(QTreeView& tree);

// Sets `sheet` on `widget`, or, while the widget has not yet been shown, as it first is. Qt keeps
// the rules it worked out for a widget not yet shown, so a second sheet set before then would
// not take; and working them out at start-up for a widget hidden there is wasted.
void set_style_sheet(QWidget& widget, const QString& sheet);

// Gives the window built by MainWindow its look. Called again on a change of theme.
void apply(QWidget& window, bool dark);

}  // namespace folvane::window_look
