#pragma once

// Footnotes as cmark-gfm writes them: their ids are kept from the headings,
// and a rule sets them apart from the text.

#include "document_nodes.h"
#include "headings.h"
#include "tree_edits.h"

namespace folvane::renderer {

void reserve_footnote_ids(const DocumentNodes& nodes, IdAllocator& ids);

void set_footnotes_apart(const DocumentNodes& nodes);

}  // namespace folvane::renderer
