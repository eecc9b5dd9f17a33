#pragma once

// The edits every page rewrite makes to the parsed tree: a node replaced by
// custom HTML around its children, or custom HTML put in.

#include <cmark-gfm.h>

#include <string>
#include <string_view>
#include <vector>

#include "cmark_handles.h"

namespace folvane::renderer {

// Keeps replaced nodes alive until the page is rendered: inline text moved out
// of a heading or paragraph still points into the replaced block's buffer.
class TreeEdits {
public:
    // Moves `node`'s children into a new custom node that takes its place.
    void replace_with_custom(cmark_node* node, cmark_node_type type, const char* on_enter,
                             const char* on_exit);

    // Puts raw inline HTML in `node`'s place. Unlike a custom node it may stand anywhere an
    // inline may, table cells included.
    void replace_with_inline_html(cmark_node* node, const char* html);

    // Puts a childless custom node with `text` before `sibling` or first into `parent`.
    static void insert_custom(cmark_node_type type, const char* text, cmark_node* sibling,
                              cmark_node* parent);

    // Takes `node` out of the tree.
    void remove(cmark_node* node);

private:
    std::vector<NodePtr> replaced_;
};

}  // namespace folvane::renderer
