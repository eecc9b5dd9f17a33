#pragma once

// The window's look: its style sheet, and the app-bar glyphs with the drawn icons that stand in
// for them where the Windows icon fonts are missing.

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

class QToolButton;
class QTreeView;

namespace folvane::window_style {

// Private-use code points of the Windows icon fonts, shown by the app-bar buttons.
inline constexpr char16_t GLYPH_SEARCH = u'\uE721';
inline constexpr char16_t GLYPH_OPEN = u'\uE8E5';
inline constexpr char16_t GLYPH_RECENT = u'\uE81C';
inline constexpr char16_t GLYPH_MORE = u'\uE712';

// The style sheet MainWindow applies to itself once, after all its widgets exist.
const QString& style_sheet();
// Its counterpart in GitHub's dark colours, for a dark desktop (window_style_dark.cpp).
const QString& dark_style_sheet();

// Whether one of the icon fonts the style sheet names for the app-bar buttons is among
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

// Paints the hover and selection backgrounds of `tree`'s rows across the whole row as one
// rounded shape. Qt paints a row's indentation and its item as two separate rounded boxes, with
// a notch between them; this lays the same style-sheet background under both.
void join_row_highlights(QTreeView& tree);

}  // namespace folvane::window_style
