#include "footnotes.h"

#include <string>
#include <string_view>

#include "cmark_handles.h"

namespace folvane::renderer {
namespace {

// cmark-gfm has no accessor for a footnote definition's label, but its
// CommonMark writer prints it verbatim as "[^label]:".
std::string footnote_label(cmark_node* definition) {
    const CmarkString rendered(cmark_render_commonmark(definition, CMARK_OPT_DEFAULT, 0));
    if (!rendered) return {};
    const std::string_view text = rendered.get();
    if (!text.starts_with("[^")) return {};
    const auto end = text.find("]:");
    return end == std::string_view::npos ? std::string{} : std::string(text.substr(2, end - 2));
}

}  // namespace

// cmark-gfm numbers the footnotes in the order the definitions stand in and
// names them fn-LABEL, fnref-LABEL, then fnref-LABEL-2, -3, ... for further
// references; every reference's literal is its footnote's number.
void reserve_footnote_ids(const DocumentNodes& nodes, IdAllocator& ids) {
    for (size_t index = 0; index < nodes.footnote_definitions.size(); ++index) {
        const std::string label = footnote_label(nodes.footnote_definitions[index]);
        if (label.empty()) continue;
        ids.reserve("fn-" + label);
        ids.reserve("fnref-" + label);
        const auto count = nodes.footnote_reference_counts.find(static_cast<int>(index) + 1);
        if (count == nodes.footnote_reference_counts.end()) continue;
        for (int repeat = 2; repeat <= count->second; ++repeat) {
            ids.reserve("fnref-" + label + '-' + std::to_string(repeat));
        }
    }
}

void set_footnotes_apart(const DocumentNodes& nodes) {
    if (nodes.footnote_definitions.empty()) return;
    TreeEdits::insert_custom(CMARK_NODE_CUSTOM_BLOCK, "<hr>", nodes.footnote_definitions.front(),
                             nullptr);
}

}  // namespace folvane::renderer
