#pragma once

// How tall the window lets the page grow. Qt's layout works in fixed point and never finishes
// a page past 8,388,607 px: one of its timer-driven steps then spins for good. The renderer
// bounds a page for a usual window at the base text size; a larger text size or a narrower
// column makes it taller, so those are checked here first, without laying the page out
// (laying it out is what freezes).

#include <optional>

class QTextDocument;

namespace folvane::page_height_limit {

// Well under Qt's limit: the estimate below is taken from the page's first part only.
inline constexpr double SAFE_PAGE_HEIGHT = 7.5e6;

// The height in use; tests lower it to reach it with a small page.
double limit();
void set_limit(double height);

// The page's height if laid out `text_width` px wide in a font `pixel_size` px high, scaled
// from what Qt has laid out of it so far at its present width and font (the first part of the
// page, if nothing, is laid out for it). Wrapped text grows with the square of the text size
// and inversely with the width; lines that don't wrap grow less, so this errs on the tall
// side. Empty when the page has no width to be laid out at yet.
std::optional<double> estimated_height(QTextDocument& page, double text_width, double pixel_size);

// The narrowest text width at which the page, in a font `pixel_size` px high, stays within
// limit(); 0 when it isn't known.
double narrowest_width(QTextDocument& page, double pixel_size);

}  // namespace folvane::page_height_limit
