#pragma once

// What the page's boxes (the one-cell tables of quotes and alerts, the tables
// of renumbered lists) may hold. Qt lays a table cell out several times over,
// so a box around much text is slow: a megabyte quote took a second to import.

#include <cmark-gfm.h>

#include <cstddef>

namespace folvane::renderer {

// Bytes of text in boxes, per page; later blocks go without a box.
constexpr size_t MAX_BOXED_TEXT_BYTES = 128'000;
// Boxes per page, whatever they hold.
constexpr size_t MAX_BOXES = 1'000;

class BoxBudget {
public:
    // Whether `block` may be boxed; if so, its text and one box are taken from the budget.
    bool take(cmark_node* block);

private:
    size_t bytes_left_ = MAX_BOXED_TEXT_BYTES;
    size_t boxes_left_ = MAX_BOXES;
};

}  // namespace folvane::renderer
