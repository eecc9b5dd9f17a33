#pragma once

// The renderer's one public header: everything the window asks of it.

#include <cstddef>
#include <optional>
#include <span>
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
    int number = 0;         // as its summary line's link numbers it (DETAILS_LINK_SCHEME)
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

// <details> blocks show closed, as GitHub shows them, under a summary line that
// is a link the window follows to open or close the block again.

// A summary line links to "folvane-details:N", N counting the page's details
// blocks from 0 in document order.
inline constexpr std::string_view DETAILS_LINK_SCHEME = "folvane-details";

// The page as render_markdown makes it, with the details blocks numbered in
// `toggled` shown the other way from how the document has them (closed, or
// open for <details open>). What a closed block holds is not in the page, so
// the Contents don't list it; it comes apart, in closed_details, for Find.
RenderResult render_with_details_toggled(std::string_view md_text, std::string_view base_dir,
                                         std::span<const int> toggled);

// Where a long document can be cut so that its beginning renders as a page of its own that
// looks like the top of the whole page: the window shows that much while the rest renders.

// About what the prefix should hold: several screens of text, yet cheap to render and import.
constexpr size_t FIRST_SCREEN_BYTES = 12 * 1024;
// How far the search for a cut goes; a document whose first blocks run past this gets no cut.
constexpr size_t FIRST_SCREEN_SEARCH_BYTES = 128 * 1024;

// The length of the prefix of `markdown` that ends at a top-level block boundary: after a
// blank line that lies outside any fenced code, list, block quote, HTML block and leading
// front matter, before a line that starts at column 0 and doesn't continue a list. The first
// such boundary at or past `target` bytes is taken, else the last one before `search_limit`
// bytes; nothing when there is none, or when the boundary would take the whole text.
std::optional<size_t> first_screen_length(std::string_view markdown,
                                          size_t target = FIRST_SCREEN_BYTES,
                                          size_t search_limit = FIRST_SCREEN_SEARCH_BYTES);

}  // namespace folvane::renderer
