#pragma once

// How the viewer presents the page whatever the desktop is like: GitHub's text size relative to
// the platform's, a text column of readable width centred in wide windows, and the page's own
// colours where Qt would take them from the system palette.

#include <QColor>

class QFont;
class QTextBrowser;
class QTextDocument;

namespace folvane::page_look {

// GitHub sets its text at 16 px where desktops default to 12 px (9 pt at 96 dpi).
inline constexpr double PAGE_TEXT_SCALE = 4.0 / 3.0;

// The widest text column, in multiples of the page font's pixel size: 896 px at 100 % zoom,
// as wide as the text GitHub shows a document in.
inline constexpr double COLUMN_EMS = 56.0;

// The page's margin where the window is narrower than the column, and above and below the text.
inline constexpr int PAGE_MARGIN = 24;

// The colour of the page's text where nothing gives it another (GitHub's).
extern const QColor PAGE_TEXT;

// Gives the viewer GitHub's faces, its text size relative to the font the viewer has, and the
// page's text and background colours, so that list markers and text never take the desktop's
// (perhaps dark) palette. Call once, right after the viewer is created.
void set_up_viewer(QTextBrowser& viewer);

// Keeps the text column of `viewer`'s page at most COLUMN_EMS wide and centred, as the viewer
// is resized or zoomed. A new document starts with plain margins: call fit_column after each.
// The page scrolls sideways only where something on it reaches past the view, or where the
// window is too narrow for the page to stay within the height Qt can lay out: the column then
// keeps the narrowest width within it.
void keep_column_fitted(QTextBrowser& viewer);
void fit_column(QTextBrowser& viewer);
// The same for a page not yet shown in `viewer`: fitted before it is shown, it is laid out once.
void fit_column(const QTextBrowser& viewer, QTextDocument& page);

// One step of the zoom commands, in points; the page never gets smaller than MIN_POINT_SIZE
// nor larger than MAX_ZOOM_FACTOR times the size it started at.
inline constexpr double ZOOM_STEP_POINTS = 1.0;
inline constexpr double MIN_POINT_SIZE = 5.0;
inline constexpr double MAX_ZOOM_FACTOR = 4.0;

// The font's size in points, also for a font set in pixels (by a style sheet, say).
double point_size(const QFont& font);
// Makes the page's text `points` larger (smaller when negative), within the bounds above of
// `base_point_size`, the size the viewer started at; a step up that would make the page taller
// than Qt can lay out is not taken.
void zoom_by(QTextBrowser& viewer, double base_point_size, double points);
// Back to `base_point_size`.
void reset_zoom(QTextBrowser& viewer, double base_point_size);

// An empty document, the viewer's child, to build a page in apart from the one shown: it has
// the shown document's margin, fonts, style sheet and text options.
QTextDocument* new_page(QTextBrowser& viewer);

// The width the page's text has now, in logical pixels: the column or, in a narrow window, less
// (down to the narrowest the page's height allows).
int text_width(const QTextBrowser& viewer);

}  // namespace folvane::page_look
