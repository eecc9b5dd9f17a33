#pragma once

// Column widths for the page's tables, as a browser's automatic table layout gives them.
// Qt's own layout wraps anywhere, so a table with more words than its column fits shows words
// cut in two ("gene/rate/Key"). Here each column gets at least its widest word; a table that
// cannot fit that way runs past the column (the page scrolls sideways) and the rest of the page
// keeps its column.

#include <functional>

class QTextDocument;

namespace folvane::table_widths {

// Sets the widths of the columns of `page`'s top-level tables of two or more columns for a
// text column `width` pixels wide. Call again when the column or the page's font changes.
// `before_change` runs before each table's format is set.
void fit_tables(QTextDocument& page, double width, const std::function<void()>& before_change = {});

}  // namespace folvane::table_widths
