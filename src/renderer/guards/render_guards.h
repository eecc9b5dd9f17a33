#pragma once

// Bounds that keep hostile documents fast. cmark-gfm 0.29.0.gfm.6 has
// polynomial-time cases, and Qt's HTML import has super-linear ones of its own
// (deep nesting, long lists and words, many anchors, nested tables). Every
// ordinary document stays below every bound and renders exactly as it would
// without the guards; only the part of a document beyond a bound changes, and
// its content still shows. The figures quoted are Qt 6.4 setHtml times.
//
// The text is bounded before cmark-gfm parses it (input_guards.cpp), the parsed
// tree before any rewrite of the renderer's (page_bounds.cpp, with the node
// allowance in node_allowance.cpp, the page's height in page_height.cpp, raw HTML
// in raw_html_bounds.cpp and long words and paragraphs in long_text.cpp), and the
// written page's colour emoji last of all (page_emoji.cpp).

#include <cmark-gfm.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "document_nodes.h"
#include "source_traits.h"

namespace folvane::renderer {

// Block quotes and lists nested in one another, emphasis and links nested in
// one another, and elements nested in raw HTML. cmark-gfm pays the depth for
// every inline node it appends; Qt's import is quadratic in the depth.
constexpr int MAX_NESTING = 32;
// Lists and block quotes of the Markdown nested in one another, a tighter bound: each
// level indents the page by some 40 px, and where that leaves the text a column a few
// characters wide Qt takes minutes over a long text (a 1 MB paragraph 20 lists deep on an
// 800 px page: over a minute; 12 deep: 0.3 s).
constexpr int MAX_BLOCK_NESTING = 12;
// Columns of a table row. cmark-gfm's row parsing and rendering are quadratic
// in the number of cells of one row.
constexpr size_t MAX_TABLE_COLUMNS = 128;
// Cells one table may make cmark-gfm build (it pads short rows to the header's
// width): columns times rows, as estimated from the text.
constexpr size_t MAX_PARSED_TABLE_CELLS = 250'000;
// Image openers ("![") in one paragraph. cmark-gfm walks all that are still
// open each time a link closes.
constexpr size_t MAX_IMAGES_PER_PARAGRAPH = 256;
// Footnote definitions, and references to defined footnotes. Each one is an
// anchor, and Qt's import is quadratic in anchors that share a format.
constexpr size_t MAX_FOOTNOTES = 1'000;
constexpr size_t MAX_FOOTNOTE_REFERENCES = 1'000;

// Items of one list in the page; longer lists continue in further lists. Qt's
// import is quadratic in the items of one list, so on a page with more than
// MAX_PAGE_LIST_ITEMS items in all, lists continue after every
// LIST_ITEMS_ON_BUSY_PAGES items instead (84,000 items: 4.3 s to 1.2 s).
constexpr size_t MAX_LIST_ITEMS = 1'000;
constexpr size_t MAX_PAGE_LIST_ITEMS = 10'000;
constexpr size_t LIST_ITEMS_ON_BUSY_PAGES = 100;
// Table cells in the page. Qt imports a cell slowly; later rows show as text.
constexpr size_t MAX_TABLE_CELLS = 4'000;
// Bytes of a word without a break opportunity. Qt's line breaking is quadratic
// in the length of a word; longer words get a zero-width space.
constexpr size_t MAX_WORD_LENGTH = 2'000;
// Code blocks the renderer may box and colour. A box is a one-cell table, slow
// for Qt when there are many or when it holds much code, and coloured code costs
// the highlighter and Qt's import several times plain code. Past these bounds a
// block goes without colour, and further past them without its box.
constexpr size_t MAX_CODE_BOXES = 1'000;
constexpr size_t MAX_BOXED_CODE_BYTES = 128'000;
constexpr size_t MAX_HIGHLIGHTED_CODE_BYTES = 64'000;
// Tables nested in raw HTML tables: Qt's table layout doubles its work with
// every level (16 levels: 2 s).
constexpr int MAX_TABLE_NESTING = 8;
// Raw HTML costs Qt by its tags, which count in the node allowance below (a
// table cell as RAW_TABLE_CELL_WEIGHT nodes, an image as IMAGE_WEIGHT), and by
// its anchors (an id or a name), quadratic like headings': past
// MAX_RAW_HTML_ANCHORS, raw HTML with an anchor shows as text, as does raw HTML
// nested deeper than MAX_NESTING or MAX_TABLE_NESTING (inline tags from their
// block's depth on: Qt closes what a block leaves open) or holding a longer word.
// A tag that names no HTML element (`Promise<void>`, `<T>`) is the author's text
// and shows as such.
constexpr size_t MAX_RAW_HTML_ANCHORS = 2'000;
constexpr size_t RAW_TABLE_CELL_WEIGHT = 16;
constexpr size_t IMAGE_WEIGHT = 40;

// Nodes (blocks, inline elements and runs of text) the page may hold, headings
// and paragraphs counting HEADING_WEIGHT and PARAGRAPH_WEIGHT, code blocks four
// and list items two. Qt's import costs several microseconds and about 0.6 KB a
// node and tens of microseconds a paragraph or heading (the page's stylesheet is
// matched for each), so a megabyte of one-letter paragraphs would take seconds.
// The allowance grows with the text: real documents run at about 12 bytes a
// weighed node and prose dense with markup at 6. From the top-level block that
// passes it, the document shows as its source text, which costs Qt little per line.
constexpr size_t HEADING_WEIGHT = 8;
constexpr size_t PARAGRAPH_WEIGHT = 8;
constexpr size_t PAGE_NODES_BASE = 60'000;
constexpr size_t SOURCE_BYTES_PER_PAGE_NODE = 4;
// Whatever the document's size, the page holds at most MAX_PAGE_NODES: Qt takes
// seconds and hundreds of megabytes for them (66,000 headings or paragraphs:
// 3 s). The last fifth of the 10 MB corpus document shows as source text.
constexpr size_t MAX_PAGE_NODES = 600'000;
// Headings the page may hold; from the next one on the document shows as source text. Qt
// lays nothing out below 8,388,607 px, and a heading takes about 100 px of it (66,000 one-
// letter headings under the node allowance: 8 million px, whose layout never finished).
constexpr size_t MAX_PAGE_HEADINGS = 20'000;
// The height the page's text may take, as page_height.h estimates it for a window some 700 px
// wide; from the block that passes it the document shows as source text, which the bounds
// on source text keep to a few million px more. Qt lays nothing out below 8,388,607 px (one
// paragraph of 33 MB 12 lists deep: some 25 million px, and a resize spun for minutes).
constexpr double MAX_PAGE_TEXT_HEIGHT = 4'500'000.0;
constexpr size_t page_node_allowance(size_t source_bytes) {
    const size_t allowance = PAGE_NODES_BASE + source_bytes / SOURCE_BYTES_PER_PAGE_NODE;
    return allowance < MAX_PAGE_NODES ? allowance : MAX_PAGE_NODES;
}
// Qt lays out a block in one piece, so a long one holds up the first paint
// (a megabyte paragraph of short words: 3 s). Longer paragraphs continue in
// further paragraphs, and source text starts a new block every
// SOURCE_LINES_PER_BLOCK lines and wherever a block would pass this.
constexpr size_t MAX_BLOCK_TEXT = 16'000;
constexpr size_t SOURCE_LINES_PER_BLOCK = 100;
// Lines of source text, and of code shown without its box, the page breaks as
// lines: Qt lays out a line in about 3 us, however short, and a long document
// can hold millions. Past them the lines run on (a line end shows as a
// pilcrow), which costs Qt by the byte alone. Each line is a line of the page's height, which
// Qt bounds (below).
constexpr size_t MAX_SOURCE_LINES = 100'000;
// Bytes of source text and bare code the page lets Qt wrap; the rest runs unwrapped
// (guard_text.h): 4 MB wrap to at most about 2.5 million px in a column 400 px wide.
constexpr size_t MAX_WRAPPED_SOURCE_BYTES = 4'000'000;
// Tabs of source text and bare code the page shows as tabs: Qt lays out each tab as a text
// item of its own, at eight times a letter's cost (lines of 5,000 tabs, 33 MB: 22 s). Past
// them a tab shows as a space.
constexpr size_t MAX_SOURCE_TABS = 1'000'000;
// Colour emoji the page may show (page_emoji.h): Qt takes some 55 us to shape each, and
// may lay out all of them in one turn of the event loop. Past them an emoji shows as a
// white square.
constexpr size_t MAX_PAGE_EMOJI = 4'000;

// What cmark-gfm may be asked to parse. Its tree takes about 200 bytes a node,
// and text dense in inline markup makes a node of nearly every character: a
// megabyte of "[" takes 220 MB before any bound sees the tree. The estimate
// counts two nodes for each character that may start inline markup and one
// for each line end; real documents run at 5.7 bytes an estimated node or more.
// The text past the bound shows as source text.
constexpr size_t PARSE_ESTIMATE_BASE = 120'000;
constexpr size_t SOURCE_BYTES_PER_PARSE_ESTIMATE = 2;
// Whatever the document's size: enough for any page the node allowance lets
// through, and a tree of at most a few hundred megabytes.
constexpr size_t MAX_PARSE_ESTIMATE = 3 * MAX_PAGE_NODES;
constexpr size_t parse_estimate_bound(size_t text_bytes) {
    const size_t bound = PARSE_ESTIMATE_BASE + text_bytes / SOURCE_BYTES_PER_PARSE_ESTIMATE;
    return bound < MAX_PARSE_ESTIMATE ? bound : MAX_PARSE_ESTIMATE;
}

// The text with the parts beyond the parser bounds made literal (a backslash
// before a marker, pipe or bracket; a blank line that ends a table early), or
// nothing when the text is within all bounds. Top-level fenced code is left as
// it is. One pass; no allocation unless a bound is exceeded.
std::optional<std::string> defuse_input(std::string_view md);
// The same, given the lines of `md` as plan_parse found them: lines without inline
// markup are passed over.
std::optional<std::string> defuse_input(std::string_view md, const SourceLines& lines);

// How many bytes of `text` (as defuse_input leaves it) cmark-gfm is given: all
// of them unless the estimate above passes its bound; never half a character
// or an escape.
size_t parse_limit(std::string_view text);

// Bounds what the page asks of Qt's HTML import: its nodes, nesting, list
// length, table cells, code blocks, word and paragraph length and raw HTML.
// The tree was parsed from the first `parsed_size` bytes of `source`; the rest
// joins the page as source text. Call after parsing, before any other rewrite
// of the tree. Nodes it takes out are freed: none of them holds text that the
// tree still refers to. Returns whether anything changed.
bool bound_page(cmark_node* document, std::string_view source, size_t parsed_size);

// bound_page for a text parsed as `plan` says, and `nodes` the index of the bounded
// page (index_nodes), most often taken on the same walk over the tree.
bool bound_page(cmark_node* document, std::string_view source, const ParsePlan& plan,
                DocumentNodes& nodes);

}  // namespace folvane::renderer
