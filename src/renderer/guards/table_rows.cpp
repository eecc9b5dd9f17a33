/*
 * Counts a table line's cells from its pipes alone; delimiter rows are checked character by
 * character, then counted by the same function as other rows.
 */
#include "table_rows.h"

#include "guard_text.h"

namespace folvane::renderer::guards {

bool is_unescaped_pipe(std::string_view md, size_t at) {
    return md[at] == '|' && (at == 0 || md[at - 1] != '\\');
}

size_t row_cells(std::string_view md, size_t i, size_t end) {
    size_t pipes = 0;
    for (size_t k = i; k < end; ++k) pipes += is_unescaped_pipe(md, k) ? 1 : 0;
    // An empty range also leaves here, so md[i] below is within the row.
    if (pipes == 0) return 1;
    size_t last = end;
    while (last > i && is_space_or_tab(md[last - 1])) --last;
    const bool leading = md[i] == '|';
    // A lone "|" is already the leading pipe; taking it as trailing too would give 1 + 1 - 2 = 0
    // cells.
    const bool trailing = last > i + 1 && is_unescaped_pipe(md, last - 1);
    return pipes + 1 - (leading ? 1 : 0) - (trailing ? 1 : 0);
}

size_t delimiter_row_columns(std::string_view md, size_t i, size_t end) {
    bool pipe = false;
    bool dash = false;
    for (size_t k = i; k < end; ++k) {
        const char c = md[k];
        if (c == '|') {
            pipe = true;
        } else if (c == '-') {
            dash = true;
        } else if (c != ':' && !is_space_or_tab(c)) {
            return 0;
        }
    }
    return pipe && dash ? row_cells(md, i, end) : 0;
}

bool starts_other_block(std::string_view md, size_t i, size_t end) {
    // Read without a check, so the line must not be empty.
    const char c = md[i];
    if (c == '#' || c == '<') return true;
    return (c == '`' || c == '~') && end - i >= 3 && md[i + 1] == c && md[i + 2] == c;
}

}  // namespace folvane::renderer::guards
