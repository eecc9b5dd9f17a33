#pragma once

// Every other body row of a table shaded, as GitHub shades them: Qt's style sheets know no
// :nth-child, so the rows carry their colour.

#include <string>
#include <string_view>

namespace folvane::renderer {

// Appends `html` to `out` with the second, fourth, … "<tr>" of each "<tbody>" given GitHub's
// shade: the page is written once, not copied again to shade it.
void append_with_striped_rows(std::string& out, std::string_view html);

}  // namespace folvane::renderer
