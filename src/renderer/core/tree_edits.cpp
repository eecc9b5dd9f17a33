/*
 * Each edit hands a detached node to replaced_ instead of freeing it, and a new node stays owned
 * by its NodePtr until the tree has accepted it.
 */
#include "tree_edits.h"

#include <string>

namespace folvane::renderer {

void TreeEdits::replace_with_custom(cmark_node* node, cmark_node_type type, const char* on_enter,
                                    const char* on_exit) {
    NodePtr custom(cmark_node_new(type));
    cmark_node_set_on_enter(custom.get(), on_enter);
    cmark_node_set_on_exit(custom.get(), on_exit);
    // On refusal the old node stays in the tree with its children, and custom still owns the new
    // one.
    if (!cmark_node_replace(node, custom.get())) return;
    cmark_node* const placed = custom.release();
    replaced_.emplace_back(node);
    // Appending a child unlinks it from node, so the next sibling becomes the first child.
    while (cmark_node* child = cmark_node_first_child(node)) {
        cmark_node_append_child(placed, child);
    }
}

void TreeEdits::replace_with_inline_html(cmark_node* node, const char* html) {
    NodePtr raw(cmark_node_new(CMARK_NODE_HTML_INLINE));
    cmark_node_set_literal(raw.get(), html);
    if (!cmark_node_replace(node, raw.get())) return;
    raw.release();
    replaced_.emplace_back(node);
}

void TreeEdits::remove(cmark_node* node) {
    cmark_node_unlink(node);
    replaced_.emplace_back(node);
}

void TreeEdits::insert_custom(cmark_node_type type, const char* text, cmark_node* sibling,
                              cmark_node* parent) {
    NodePtr custom(cmark_node_new(type));
    cmark_node_set_on_enter(custom.get(), text);
    // The parent is used only when sibling is null.
    const bool placed = sibling != nullptr ? cmark_node_insert_before(sibling, custom.get())
                                           : cmark_node_prepend_child(parent, custom.get());
    if (placed) custom.release();
}

}  // namespace folvane::renderer
