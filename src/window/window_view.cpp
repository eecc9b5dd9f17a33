/*
 * Checks stored view values against fixed limits and the present screens, giving the default width
 * or no geometry at all instead of adjusting a value that does not fit.
 */
#include "window_view.h"

#include <algorithm>

namespace folvane::window_view {

int contents_width(const config::WindowView& view) {
    if (!view.contents_width || *view.contents_width < MIN_CONTENTS_WIDTH ||
        *view.contents_width > MAX_CONTENTS_WIDTH)
        return DEFAULT_CONTENTS_WIDTH;
    return *view.contents_width;
}

std::optional<QRect> window_geometry(const config::WindowView& view, const QList<QRect>& screens) {
    if (!view.x || !view.y || !view.width || !view.height) return std::nullopt;
    // The two maxima may come from different screens. With no screens both stay 0, so the size
    // check below rejects any frame.
    int widest = 0;
    int tallest = 0;
    for (const QRect& screen : screens) {
        widest = std::max(widest, screen.width());
        tallest = std::max(tallest, screen.height());
    }
    if (*view.width < MIN_WINDOW_WIDTH || *view.height < MIN_WINDOW_HEIGHT ||
        *view.width > widest || *view.height > tallest)
        return std::nullopt;
    const QRect frame(*view.x, *view.y, *view.width, *view.height);
    // The top row of the contents, just below the title bar by which the window is moved.
    const QRect top_row(frame.x(), frame.y(), frame.width(), 1);
    const bool reachable = std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        // A 320-wide frame at x = -250 shows only 70 pixels on a screen starting at 0 and is
        // refused; at x = -220 it shows 100 and passes. The widths on two screens are not added
        // up.
        return screen.intersected(top_row).width() >= MIN_TITLE_SHOWN;
    });
    if (!reachable) return std::nullopt;
    return frame;
}

}  // namespace folvane::window_view
