#pragma once

// How the input guards read a line of a table: its cells as cmark-gfm counts them.

#include <cstddef>
#include <string_view>

namespace folvane::renderer::guards {

bool is_unescaped_pipe(std::string_view md, size_t at);

// Cells of the row at [i, end): its pipes, less a leading and a trailing one, plus one.
size_t row_cells(std::string_view md, size_t i, size_t end);

// The cell count of a delimiter row ("| --- | :-: |") at [i, end), or 0 if the line
// isn't one. Only rows with a pipe count: one-column tables can't explode.
size_t delimiter_row_columns(std::string_view md, size_t i, size_t end);

// Whether the line at [i, end) starts another block, which ends a table.
bool starts_other_block(std::string_view md, size_t i, size_t end);

}  // namespace folvane::renderer::guards
