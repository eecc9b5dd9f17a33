#pragma once

// Every other body row of a table shaded, as GitHub shades them: Qt's style sheets know no
// :nth-child, so the rows carry their colour.

#include <string>

namespace folvane::renderer {

// Gives the second, fourth, … "<tr>" of each "<tbody>" of `html` GitHub's shade.
void stripe_table_rows(std::string& html);

}  // namespace folvane::renderer
