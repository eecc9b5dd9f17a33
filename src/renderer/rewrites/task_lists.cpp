#include "task_lists.h"

#include <cmark-gfm-core-extensions.h>

#include "list_items.h"

namespace folvane::renderer {
namespace {

// Every task item starts with a ballot box; the no-break space keeps it on the line of the
// text. Qt's own checkbox markers (<li class="checked">) would replace a numbered list's
// numbers, and look unlike these boxes beside them.
constexpr const char* BALLOT_BOX = "\u2610\u00a0";
constexpr const char* BALLOT_BOX_CHECKED = "\u2611\u00a0";

}  // namespace

bool holds_only_tasks(cmark_node* list) {
    cmark_syntax_extension* const tasklist = cmark_find_syntax_extension("tasklist");
    for (cmark_node* item = cmark_node_first_child(list); item != nullptr;
         item = cmark_node_next(item)) {
        if (cmark_node_get_syntax_extension(item) != tasklist) return false;
    }
    return true;
}

void put_task_box(cmark_node* item) {
    if (cmark_node_get_syntax_extension(item) != cmark_find_syntax_extension("tasklist")) return;
    const char* box =
        cmark_gfm_extensions_get_tasklist_item_checked(item) ? BALLOT_BOX_CHECKED : BALLOT_BOX;
    cmark_node* const first = cmark_node_first_child(item);
    if (first != nullptr && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) {
        TreeEdits::insert_custom(CMARK_NODE_CUSTOM_INLINE, box, nullptr, first);
    } else {
        TreeEdits::insert_custom(CMARK_NODE_CUSTOM_BLOCK, box, nullptr, item);
    }
}

void draw_task_lists(std::span<cmark_node* const> task_lists, TreeEdits& edits) {
    for (cmark_node* list : task_lists) {
        // A list numbered as a table, or written for its code or its margin, has its boxes already.
        if (cmark_node_parent(list) == nullptr) continue;
        // A numbered list keeps its numbers, and a list with plain items keeps its bullets.
        write_list(list, {}, edits);
    }
}

}  // namespace folvane::renderer
