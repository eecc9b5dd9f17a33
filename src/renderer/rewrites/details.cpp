/*
 * Turns the details blocks of a parsed document into summary links and takes the content of closed
 * ones out of the page. show_details goes through the opening HTML blocks in order; for each,
 * show_one splits the opening text, writes the link line and looks through the later siblings for
 * the closing tag. Content of a closed block moves into a document of its own, which render_closed
 * later turns into HTML. Node lists gathered before that move can hold nodes that have left the
 * page, and still_in_page filters those out.
 */
#include "details.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cmark_handles.h"
#include "html_escape.h"
#include "renderer.h"
#include "utf8_text.h"

namespace folvane::renderer {
namespace {

// The no-break space keeps the triangle on the same line as the first word of the summary.
constexpr std::string_view TRIANGLE_CLOSED = "\u25b8\u00a0";
constexpr std::string_view TRIANGLE_OPEN = "\u25be\u00a0";

// Works byte by byte, so the result has the length of the input and an offset found in it is valid
// in the original text too; the searches for closing tags below rely on that.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim_left(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    return text;
}

bool is_blank(std::string_view text) {
    return trim_left(text).empty();
}

// `name` must be lower case. The size check guarantees a character after the name, and that
// character must end it: "<details>" and "<details open>" match, "<detailsx>" doesn't.
bool starts_with_tag(std::string_view text, std::string_view name) {
    text = trim_left(text);
    if (text.size() <= name.size() + 1 || text[0] != '<') return false;
    if (lower(text.substr(1, name.size())) != name) return false;
    const char after = text[name.size() + 1];
    return after == '>' || after == '/' || std::isspace(static_cast<unsigned char>(after));
}

// Inline markup a summary keeps inside its link; any other tag is dropped (a link or an
// image inside the summary's own link would break it).
constexpr std::string_view SUMMARY_TAGS[] = {"b",   "strong", "i",   "em",  "code", "kbd",
                                             "sub", "sup",    "s",   "del", "tt",   "small",
                                             "u",   "ins",    "mark"};

// The summary's content for the inside of its link: the kept tags bare, other tags gone,
// text with its entities as they are and each "<" that starts no tag escaped.
std::string summary_html(std::string_view html) {
    std::string out;
    for (size_t at = 0; at < html.size();) {
        if (html[at] != '<') {
            // The summary is HTML already; it has always kept its ">" bare.
            const size_t text_end = std::min(html.find('<', at), html.size());
            const size_t text_start = out.size();
            append_escaped_html(out, html.substr(at, text_end - at),
                                {.quotes = true, .keep_entities = true, .keep_greater = true});
            // A summary is a single line inside its link, so line feeds and tabs become spaces,
            // but only in the stretch just appended.
            std::replace_if(
                out.begin() + static_cast<std::ptrdiff_t>(text_start), out.end(),
                [](char c) { return c == '\n' || c == '\t'; }, ' ');
            at = text_end;
            continue;
        }
        // Skips the slash of a closing tag: for "</b>" at 0 the name starts at 2 and ends at 3,
        // and "</b>" is written back below.
        const size_t name_start = at + 1 + (at + 1 < html.size() && html[at + 1] == '/');
        size_t name_end = name_start;
        while (name_end < html.size() && std::isalnum(static_cast<unsigned char>(html[name_end]))) {
            ++name_end;
        }
        // Comments and declarations ("<!", "<?") count as tags with an empty name, so they are
        // dropped. In "a < b" a space follows, so the "<" is text and gets escaped.
        const bool is_tag = name_end > name_start || (name_start < html.size() &&
                                                      (html[name_start] == '!' ||
                                                       html[name_start] == '?'));
        if (!is_tag) {
            out += "&lt;";
            ++at;
            continue;
        }
        const size_t tag_end = html.find('>', name_end);
        const std::string name = lower(html.substr(name_start, name_end - name_start));
        // A kept tag is rebuilt from its name alone, which sheds its attributes: <b class="x">
        // comes out as <b>.
        if (std::find(std::begin(SUMMARY_TAGS), std::end(SUMMARY_TAGS), name) !=
            std::end(SUMMARY_TAGS)) {
            out += name_start > at + 1 ? "</" : "<";
            out += name;
            out += '>';
        }
        // A tag without ">" swallows the rest of the summary.
        at = tag_end == std::string_view::npos ? html.size() : tag_end + 1;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return std::string(trim_left(out));
}

// One opening block taken apart: <details ...> <summary>…</summary> rest.
struct Opening {
    bool open = false;
    std::string summary;
    std::string rest;  // what follows the summary in the same block
};

// `html` must begin with a tag, after optional white space. That first tag is skipped whatever its
// name, and only its attributes are looked at.
Opening parse_opening(std::string_view html) {
    Opening opening;
    html = trim_left(html);
    const size_t tag_end = html.find('>');
    const std::string attributes = lower(html.substr(0, tag_end));
    // Looks for "open" as a word of its own. Since the text starts with "<", a match is never at 0
    // and at - 1 is valid. In <details class="reopen" open> the first match follows an "e" and is
    // passed over; the second ends the string, as the ">" was cut off, and counts.
    for (size_t at = attributes.find("open"); at != std::string::npos;
         at = attributes.find("open", at + 1)) {
        const bool starts = std::isspace(static_cast<unsigned char>(attributes[at - 1]));
        const char after = at + 4 < attributes.size() ? attributes[at + 4] : ' ';
        if (starts && (after == ' ' || after == '=' || after == '/' || after == '\t')) {
            opening.open = true;
        }
    }
    std::string_view rest = tag_end == std::string_view::npos ? "" : html.substr(tag_end + 1);
    if (starts_with_tag(rest, "summary")) {
        rest = trim_left(rest);
        // Without a ">" the npos wraps to 0, so the unfinished tag itself goes to summary_html,
        // which drops it and leaves the summary empty.
        const size_t summary_start = rest.find('>') + 1;
        const size_t summary_end = lower(rest).find("</summary>");
        // A summary not closed within this block takes all the remaining text, and nothing is left
        // as content.
        if (summary_end == std::string::npos) {
            opening.summary = summary_html(rest.substr(summary_start));
            rest = {};
        } else {
            opening.summary =
                summary_html(rest.substr(summary_start, summary_end - summary_start));
            rest.remove_prefix(summary_end + std::string_view("</summary>").size());
        }
    }
    opening.rest = std::string(rest);
    return opening;
}

size_t count_of(const std::string& text, std::string_view needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// Climbs the parents until it meets `document` or runs out; a node moved into a closed block's own
// document ends at that other root and gives false.
bool in_page(cmark_node* document, cmark_node* node) {
    while (node != nullptr && node != document) node = cmark_node_parent(node);
    return node == document;
}

// Nothing when the block is shown open.
std::optional<ClosedBlock> show_one(cmark_node* opening_node, int number, bool toggled,
                                    TreeEdits& edits) {
    // The node must have a literal, as an HTML block does, since the text is read without a null
    // check.
    Opening opening = parse_opening(cmark_node_get_literal(opening_node));
    // Toggling flips the document's own state: <details open> when toggled gives true != true, so
    // it shows closed.
    const bool shown_open = opening.open != toggled;

    // A summary in the next block of its own, as "<details>\n\n<summary>" gives it.
    cmark_node* summary_node = nullptr;
    if (opening.summary.empty() && is_blank(opening.rest)) {
        cmark_node* const next = cmark_node_next(opening_node);
        if (next != nullptr && cmark_node_get_type(next) == CMARK_NODE_HTML_BLOCK &&
            starts_with_tag(cmark_node_get_literal(next), "summary")) {
            summary_node = next;
            const Opening from_next =
                parse_opening(std::string("<details>") + cmark_node_get_literal(next));
            // The "<details>" put in front stands in for the tag parse_opening skips. Only summary
            // and rest are taken over, so the open state stays that of the real opening tag.
            opening.summary = from_next.summary;
            opening.rest = from_next.rest;
        }
    }
    if (opening.summary.empty()) opening.summary = "Details";

    std::string line = "<p class=\"details-summary\"><a href=\"";
    line += DETAILS_LINK_SCHEME;
    line += ':';
    line += std::to_string(number);
    line += "\">";
    line += shown_open ? TRIANGLE_OPEN : TRIANGLE_CLOSED;
    line += opening.summary;
    line += "</a></p>";
    TreeEdits::insert_custom(CMARK_NODE_CUSTOM_BLOCK, line.c_str(), opening_node, nullptr);

    // The block ends at the first </details> that closes it, in this block or in a later
    // sibling, counting the details blocks opened on the way; unclosed, at the container's end.
    std::string rest_lower = lower(opening.rest);
    const size_t close_here = rest_lower.find("</details>");
    std::vector<cmark_node*> content;
    cmark_node* closing = nullptr;
    size_t close_at = std::string::npos;  // in the closing block's text
    if (close_here == std::string::npos) {
        // Depth counts the blocks still open, starting with this one. A sibling with "<details>"
        // raises it to 2; a later "</details>" lowers it to 1, and the next one closes this block.
        // It never falls below 1, because a sibling with enough closing tags ends the search,
        // which keeps the cast to size_t valid.
        int depth = 1;
        for (cmark_node* node =
                 cmark_node_next(summary_node != nullptr ? summary_node : opening_node);
             node != nullptr; node = cmark_node_next(node)) {
            if (cmark_node_get_type(node) == CMARK_NODE_HTML_BLOCK) {
                const std::string text = lower(cmark_node_get_literal(node));
                depth += static_cast<int>(count_of(text, "<details"));
                const size_t closes = count_of(text, "</details>");
                if (closes >= static_cast<size_t>(depth)) {
                    closing = node;
                    // The depth-th closing tag ends this block.
                    close_at = std::string::npos;
                    // Starting from npos, the + 1 wraps to 0 for the first search. At depth 2,
                    // "x</details></details>" gives 1 and then 11, the tag that belongs to this
                    // block.
                    for (int i = 0; i < depth; ++i)
                        close_at = text.find("</details>", close_at + 1);
                    break;
                }
                depth -= static_cast<int>(closes);
            }
            content.push_back(node);
        }
    }

    // Its text has already been merged into `opening`, and the sibling search that started from it
    // is over.
    if (summary_node != nullptr) edits.remove(summary_node);
    const auto keep_text = [&](cmark_node* node, const std::string& text) {
        if (is_blank(text)) {
            edits.remove(node);
        } else {
            cmark_node_set_literal(node, text.c_str());
        }
    };
    constexpr size_t CLOSE_TAG_LENGTH = std::string_view("</details>").size();
    if (shown_open) {
        // Shown open, the content stays where it is and only the closing tag goes, either here or
        // in the closing sibling.
        if (close_here != std::string::npos) opening.rest.erase(close_here, CLOSE_TAG_LENGTH);
        keep_text(opening_node, opening.rest);
        if (closing != nullptr) {
            std::string text = cmark_node_get_literal(closing);
            keep_text(closing, text.erase(close_at, CLOSE_TAG_LENGTH));
        }
        return std::nullopt;
    }
    // Closed: only what follows the closing tag stays.
    ClosedBlock closed{number,
                       opening.rest.substr(0, close_here),
                       NodePtr(cmark_node_new(CMARK_NODE_DOCUMENT)),
                       {}};
    if (!closed.content) throw std::bad_alloc();
    keep_text(opening_node, close_here == std::string::npos
                                ? std::string()
                                : opening.rest.substr(close_here + CLOSE_TAG_LENGTH));
    // Unlinking first takes the node off the page even if the new document refuses it as a child.
    for (cmark_node* node : content) {
        cmark_node_unlink(node);
        if (!cmark_node_append_child(closed.content.get(), node)) edits.remove(node);
    }
    if (closing != nullptr) {
        // A copy, because keep_text replaces the node's literal or removes the node. The closing
        // block is split at the tag: text before it belongs to the closed content, text after it
        // stays on the page.
        const std::string text = cmark_node_get_literal(closing);
        closed.trailing_html = text.substr(0, close_at);
        keep_text(closing, text.substr(close_at + CLOSE_TAG_LENGTH));
    }
    return closed;
}

}  // namespace

bool opens_details(const char* html) {
    return html != nullptr && starts_with_tag(html, "details");
}

std::vector<ClosedBlock> show_details(cmark_node* document, std::span<cmark_node* const> openings,
                                      std::span<const int> toggled, TreeEdits& edits) {
    std::vector<ClosedBlock> closed;
    // `number` also counts the openings skipped below, so a block keeps its number whatever else
    // is open or closed. If block 0 is closed and holds block 1, the next one is still 2. Openings
    // must be in document order, so that an outer block has moved its content before the inner
    // ones are reached.
    for (size_t number = 0; number < openings.size(); ++number) {
        cmark_node* const opening = openings[number];
        // Inside a closed block before it: gone with that block's content.
        if (!closed.empty() && !in_page(document, opening)) continue;
        const bool is_toggled =
            std::find(toggled.begin(), toggled.end(), static_cast<int>(number)) != toggled.end();
        if (std::optional<ClosedBlock> block =
                show_one(opening, static_cast<int>(number), is_toggled, edits)) {
            closed.push_back(std::move(*block));
        }
    }
    return closed;
}

std::vector<ClosedDetails> render_closed(std::span<const ClosedBlock> blocks, int options,
                                         cmark_llist* extensions) {
    std::vector<ClosedDetails> rendered;
    rendered.reserve(blocks.size());
    for (const ClosedBlock& block : blocks) {
        // The parts are joined in document order: text left in the opening block, the whole blocks
        // between, then text before the closing tag.
        std::string html = block.leading_html;
        const CmarkString body(cmark_render_html(block.content.get(), options, extensions));
        if (body) html += body.get();
        html += block.trailing_html;
        // cmark-gfm can cut a multi-byte character in half where it drops text.
        replace_invalid_utf8(html);
        rendered.push_back({block.number, std::move(html)});
    }
    return rendered;
}

// For use after show_details, on lists collected before it; order is kept. It reads the parents of
// each node, so nodes that were moved out must not have been freed yet.
std::vector<cmark_node*> still_in_page(cmark_node* document, std::span<cmark_node* const> nodes) {
    std::vector<cmark_node*> kept;
    kept.reserve(nodes.size());
    for (cmark_node* node : nodes) {
        if (in_page(document, node)) kept.push_back(node);
    }
    return kept;
}

}  // namespace folvane::renderer
