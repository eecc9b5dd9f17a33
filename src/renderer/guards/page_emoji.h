#pragma once

// Colour emoji past the page's allowance of them shown plainly: Qt 6.4 decodes an emoji's
// colour bitmap each time it shapes one (about 55 us), and its lazy layout lays out some
// 200,000 characters a step, so a page dense in emoji holds up the event loop for seconds
// at a time.

#include <cstddef>
#include <string>

namespace folvane::renderer::guards {

// What Qt shows in the colour emoji font: pictographs outside the basic plane, and those
// inside it whose default look is the emoji's.
bool is_colour_emoji(char32_t c);

// From the MAX_PAGE_EMOJI + 1st colour emoji of `page`'s text on, each shows as a white
// square, without the joiner or presentation selector that follows it; tags and their
// attributes (link targets, image sources) keep theirs. Returns how many were replaced.
size_t plain_emoji_past_allowance(std::string& page);

}  // namespace folvane::renderer::guards
