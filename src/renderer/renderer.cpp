#include "renderer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <array>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "alerts.h"
#include "block_quotes.h"
#include "box_budget.h"
#include "box_gaps.h"
#include "cmark_handles.h"
#include "code_blocks.h"
#include "details.h"
#include "document_nodes.h"
#include "emoji.h"
#include "footnotes.h"
#include "front_matter.h"
#include "headings.h"
#include "highlight.h"
#include "images.h"
#include "list_items.h"
#include "list_numbering.h"
#include "page.h"
#include "page_emoji.h"
#include "parser_setup.h"
#include "raw_html_text.h"
#include "render_guards.h"
#include "strikethrough.h"
#include "table_stripes.h"
#include "task_lists.h"
#include "tree_edits.h"
#include "utf8_text.h"

namespace folvane::renderer {
namespace {

// cmark-gfm marks the extensions' characters in a table of its own, process-wide, for the
// length of each inline parse and clears them after it: a parse on another thread meanwhile
// would lose them half-way (and strike-through, tables and autolinks with them).
std::mutex& inline_parse_lock() {
    // Never destroyed: a render may still be finishing on its thread while the process exits.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

RenderResult convert(std::string_view document_text, std::string_view base_dir,
                     std::span<const int> toggled_details) {
    const ParserPtr parser = make_parser();
    const FrontMatter front_matter = take_front_matter(document_text);
    const std::string_view md_text = front_matter.markdown;
    // Planned on the text as it stands, which is what cmark-gfm gets unless a bound
    // made part of it literal; then the plan is made again.
    ParsePlan plan = plan_parse(md_text);
    const std::optional<std::string> defused = defuse_input(md_text, plan.lines);
    if (defused) plan = plan_parse(*defused);
    const std::string_view text = defused ? std::string_view(*defused) : md_text;
    cmark_parser_feed(parser.get(), text.data(), plan.parsed_size);
    NodePtr document;
    {
        const std::lock_guard<std::mutex> inline_parse(inline_parse_lock());
        document.reset(cmark_parser_finish(parser.get()));
    }
    if (!document) throw std::bad_alloc();

    // The guards see the tree as parsed; every page rewrite follows, in this order.
    DocumentNodes nodes;
    bound_page(document.get(), text, plan, nodes);
    // The line table is large and no later stage reads it: freed now, before the tree's many
    // small blocks, it costs the allocator less.
    plan.lines = {};
    escape_stray_angles(nodes.raw_html);
    TreeEdits edits;
    const std::vector<ClosedBlock> closed =
        show_details(document.get(), nodes.details_openings, toggled_details, edits);
    if (!closed.empty()) nodes.headings = still_in_page(document.get(), nodes.headings);
    IdAllocator ids;
    reserve_footnote_ids(nodes, ids);
    set_footnotes_apart(nodes);
    show_emoji(nodes.texts_with_colons);
    std::vector<HeadingToken> headings = anchor_headings(nodes.headings, ids, edits);
    write_rules(nodes.thematic_breaks, edits);
    const std::vector<cmark_node*> items_starting_with_code =
        items_starting_with(nodes.code_blocks);
    box_code_blocks(nodes.code_blocks, edits);
    BoxBudget boxes;
    draw_block_quotes(show_alerts(nodes.block_quotes, boxes, edits), boxes, edits);
    keep_text_after_blocks_in_items(nodes.tight_paragraphs_after_blocks, edits);
    number_ordered_lists(nodes.renumbered_lists, boxes, edits);
    move_gaps_below_nested_lists(nodes.lists_ending_in_lists, edits);
    put_markers_beside_code(items_starting_with_code, edits);
    draw_task_lists(nodes.task_lists, edits);
    label_unshowable_images(nodes.images, nodes.raw_html, base_dir, edits);
    strike_through(nodes.strikethroughs, edits);

    cmark_llist* const extensions = cmark_parser_get_syntax_extensions(parser.get());
    std::vector<ClosedDetails> closed_details =
        render_closed(closed, EXTENSION_CONFIGS, extensions);
    const CmarkString body(cmark_render_html(document.get(), EXTENSION_CONFIGS, extensions));
    std::string_view fragment = body ? body.get() : "";
    if (fragment.ends_with('\n')) fragment.remove_suffix(1);

    std::string page;
    if (front_matter.table_html.empty()) {
        page = build_page(_load_css(), fragment, append_with_striped_rows);
    } else {
        std::string body_with_table = front_matter.table_html;
        if (!fragment.empty()) body_with_table.append("\n").append(fragment);
        page = build_page(_load_css(), body_with_table, append_with_striped_rows);
    }
    // cmark-gfm can cut a multi-byte character in half where it drops text (seen with
    // footnote openers); the page must stay valid UTF-8 whatever the input was.
    if (!is_valid_utf8_page(page)) replace_invalid_utf8(page);
    guards::plain_emoji_past_allowance(page);
    return {std::move(page), _toc_tokens_to_entries(headings), std::move(closed_details)};
}

}  // namespace

RenderResult render_markdown(std::string_view md_text, std::string_view base_dir) {
    return render_with_details_toggled(md_text, base_dir, {});
}

RenderResult render_with_details_toggled(std::string_view md_text, std::string_view base_dir,
                                         std::span<const int> toggled) {
    try {
        return convert(md_text, base_dir, toggled);
    } catch (...) {
        // Only resource exhaustion gets here; still show the text rather than nothing.
        try {
            std::string body = "<pre>";
            highlight::append_code_html(body, md_text, {});
            body += "</pre>";
            return {build_page({}, body), {}, {}};
        } catch (...) {
            return {};
        }
    }
}

}  // namespace folvane::renderer
