#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace folvane::renderer {

// One heading of the table of contents. A plain value: it owns its children
// and has no link back to its parent.
struct TocEntry {
    int level = 1;
    std::string anchor_id;  // the id attribute of the heading element in the page
    std::string title;      // plain text as shown in the Contents pane
    std::vector<TocEntry> children;

    friend bool operator==(const TocEntry&, const TocEntry&) = default;
};

// A <details> block shown closed: what opening it would add to the page, so that find can
// count the matches it holds and open it at one.
struct ClosedDetails {
    int number = 0;         // as its summary line's link numbers it (details_links.h)
    std::string body_html;  // rendered as the page would show it once open

    friend bool operator==(const ClosedDetails&, const ClosedDetails&) = default;
};

struct RenderResult {
    std::string html;                           // the complete, self-contained page
    std::vector<TocEntry> toc;                  // top-level headings, in document order
    std::vector<ClosedDetails> closed_details;  // those on the page, in document order

    friend bool operator==(const RenderResult&, const RenderResult&) = default;
};

// Converts one whole Markdown document (UTF-8) into a page for Qt's rich-text
// engine. Never fails: every input yields a page. `base_dir` is the document's
// folder (UTF-8): images whose local file is missing there read as labels.
// Everything else is resolved by the viewer's search paths.
RenderResult render_markdown(std::string_view md_text, std::string_view base_dir = {});

}  // namespace folvane::renderer
