#pragma once

// Task lists with checkboxes Qt can draw: Qt drops cmark-gfm's <input>.

#include <cmark-gfm.h>

#include <span>

#include "tree_edits.h"

namespace folvane::renderer {

void draw_task_lists(std::span<cmark_node* const> task_lists, TreeEdits& edits);

// Starts a task item with its ballot box; other items are left alone. For
// lists another rewrite draws.
void put_task_box(cmark_node* item);

// A bullet list of these shows its boxes where the bullets would be, as GitHub does.
bool holds_only_tasks(cmark_node* list);

}  // namespace folvane::renderer
