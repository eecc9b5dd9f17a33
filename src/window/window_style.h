#pragma once

// The style sheets of the find bar and the copy button, and the app-bar glyphs with the drawn
// icons that stand in for them where the Windows icon fonts are missing. The rest of the
// window's look is window_look's.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

class QToolButton;

namespace folvane::window_style {

// Private-use code points of the Windows icon fonts, shown by the app-bar buttons.
inline constexpr char16_t GLYPH_SEARCH = u'\uE721';
inline constexpr char16_t GLYPH_OPEN = u'\uE8E5';
inline constexpr char16_t GLYPH_RECENT = u'\uE81C';
inline constexpr char16_t GLYPH_MORE = u'\uE712';

// The style sheets of the find bar and of the code box's copy button, each set on the widget
// itself, light or in GitHub's dark colours (window_style_dark.cpp).
const QString& find_bar_style_sheet(bool dark);
const QString& copy_button_style_sheet(bool dark);
const QString& dark_find_bar_style_sheet();
const QString& dark_copy_button_style_sheet();

// Whether one of the icon fonts the app-bar buttons name is among
// `installed_families`, as QFontDatabase::families() lists them. Without one the glyphs are
// code points no other font draws, and show as empty boxes.
bool has_icon_font(const QStringList& installed_families);

// A line drawing of what the icon fonts show for `glyph`, one of the GLYPH_ constants, in
// `colour`. It is painted afresh for each size and device pixel ratio it is asked for, so it
// stays sharp at fractional scales too. A null icon for any other character.
QIcon drawn_icon(QChar glyph, const QColor& colour);

// Makes an app-bar button show the drawn icon of its glyph in place of the glyph itself, at the
// size the glyph has. The text, tooltip and action stay.
void show_drawn_icon(QToolButton& button);

// The font the app-bar buttons show their glyphs in, where one of the icon fonts is installed.
QFont icon_font();

}  // namespace folvane::window_style
