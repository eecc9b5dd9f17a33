#pragma once

// What of the window's view comes back at the next start, and whether a stored value still
// fits: a size no screen holds or a place no screen shows gives the default instead.

#include <QList>
#include <QRect>
#include <optional>

#include "config.h"

namespace folvane::window_view {

inline constexpr int DEFAULT_CONTENTS_WIDTH = 280;
inline constexpr int MIN_CONTENTS_WIDTH = 100;
inline constexpr int MAX_CONTENTS_WIDTH = 1000;

// The smallest window worth restoring, and how much of its top edge (where the title bar is)
// a screen must show for the window to be reachable.
inline constexpr int MIN_WINDOW_WIDTH = 320;
inline constexpr int MIN_WINDOW_HEIGHT = 240;
inline constexpr int MIN_TITLE_SHOWN = 100;

// The stored Contents width, or the default where it is missing or out of range.
int contents_width(const config::WindowView& view);

// The stored window geometry (of its contents, as QWidget::geometry has it) where all of it is
// stored, its size fits the largest of `screens` (their available areas) and one of them shows
// enough of its top edge; nothing otherwise.
std::optional<QRect> window_geometry(const config::WindowView& view, const QList<QRect>& screens);

}  // namespace folvane::window_view
