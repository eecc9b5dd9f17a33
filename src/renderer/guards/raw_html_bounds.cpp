/*
 * Reads pieces of raw HTML with one light tag scanner and derives from the tags what a piece adds
 * to a page: nesting, tables, anchors, long words and a weight. The scanner hands each tag to a
 * lambda in the measuring, weighing and escaping functions, which decide what it counts for. Known
 * element names come from a sorted table, looked up in lower case. Nothing is kept between calls:
 * nesting depths are passed in and handed back, so they can be carried from one piece to the next.
 */
#include "raw_html_bounds.h"

#include <algorithm>
#include <iterator>

#include "guard_text.h"
#include "render_guards.h"

namespace folvane::renderer::guards {

namespace {

// The current elements of the HTML standard, the obsolete ones still found in
// READMEs, and Qt's <qt>; sorted.
constexpr std::string_view HTML_ELEMENTS[] = {
    "a",        "abbr",     "acronym",    "address",   "area",     "article",  "aside",
    "audio",    "b",        "base",       "basefont",  "bdi",      "bdo",      "bgsound",
    "big",      "blink",    "blockquote", "body",      "br",       "button",   "canvas",
    "caption",  "center",   "cite",       "code",      "col",      "colgroup", "data",
    "datalist", "dd",       "del",        "details",   "dfn",      "dialog",   "dir",
    "div",      "dl",       "dt",         "em",        "embed",    "fieldset", "figcaption",
    "figure",   "font",     "footer",     "form",      "frame",    "frameset", "h1",
    "h2",       "h3",       "h4",         "h5",        "h6",       "head",     "header",
    "hgroup",   "hr",       "html",       "i",         "iframe",   "image",    "img",
    "input",    "ins",      "kbd",        "keygen",    "label",    "legend",   "li",
    "link",     "listing",  "main",       "map",       "mark",     "marquee",  "math",
    "menu",     "menuitem", "meta",       "meter",     "nav",      "nobr",     "noembed",
    "noframes", "noscript", "object",     "ol",        "optgroup", "option",   "output",
    "p",        "param",    "picture",    "plaintext", "pre",      "progress", "q",
    "qt",       "rb",       "rp",         "rt",        "rtc",      "ruby",     "s",
    "samp",     "script",   "search",     "section",   "select",   "slot",     "small",
    "source",   "span",     "strike",     "strong",    "style",    "sub",      "summary",
    "sup",      "svg",      "table",      "tbody",     "td",       "template", "textarea",
    "tfoot",    "th",       "thead",      "time",      "title",    "tr",       "track",
    "tt",       "u",        "ul",         "var",       "video",    "wbr",      "xmp"};

// Lower case, or empty when longer than any element name.
std::string_view lower_name(std::string_view name, char (&buffer)[16]) {
    if (name.size() > sizeof buffer) return {};
    for (size_t i = 0; i < name.size(); ++i) buffer[i] = ascii_lower(name[i]);
    // The view points into the caller's buffer, so it is valid only while that buffer lives and
    // isn't refilled.
    return {buffer, name.size()};
}

// One tag of a piece of raw HTML.
struct Tag {
    size_t begin;  // its "<"
    size_t end;    // past its ">", or the end of the piece
    std::string_view name;
    bool closing;
};

// Calls `on_tag` for each tag of `html` in order: "<" or "</", then a letter.
template <typename OnTag>
void for_each_tag(std::string_view html, OnTag on_tag) {
    // The search resumes one byte past the "<", not past the tag's ">", so a "<" inside an
    // attribute value is reported as a tag too, and two tags may overlap.
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const size_t name_begin = at + (closing ? 2 : 1);
        // A letter must follow, so "a < b", "<3" and "<!--" are passed over, and a reported name
        // is never empty.
        if (name_begin >= html.size() || !is_ascii_letter(html[name_begin])) continue;
        size_t name_end = name_begin;
        while (name_end < html.size() &&
               (is_ascii_letter(html[name_end]) || is_ascii_digit(html[name_end]) ||
                html[name_end] == '-')) {
            ++name_end;
        }
        const size_t close = html.find('>', name_end);
        on_tag(Tag{at, close == std::string_view::npos ? html.size() : close + 1,
                   html.substr(name_begin, name_end - name_begin), closing});
    }
}

bool has_anchor_attribute(std::string_view tag) {
    // The blank before the name keeps "data-id=" from counting as "id=".
    for (const std::string_view attribute : {" id=", " name=", "\tid=", "\tname="}) {
        if (contains_ignoring_case(tag, attribute)) return true;
    }
    return false;
}

}  // namespace

bool is_html_element(std::string_view name) {
    char buffer[16];
    const std::string_view lower = lower_name(name, buffer);
    // The binary search holds only while HTML_ELEMENTS stays sorted; a name added out of order
    // could make others unfindable.
    return !lower.empty() &&
           std::binary_search(std::begin(HTML_ELEMENTS), std::end(HTML_ELEMENTS), lower);
}

bool is_non_nesting_element(std::string_view name) {
    // Void elements, and those whose end tag HTML lets authors omit: if "li" nested,
    // "<li>a<li>b<li>c" would look three levels deep.
    static constexpr std::string_view NAMES[] = {
        "area", "base",   "br",    "caption", "col",   "colgroup", "dd",     "dt", "embed", "hr",
        "img",  "input",  "li",    "link",    "meta",  "optgroup", "option", "p",  "param", "rp",
        "rt",   "source", "tbody", "td",      "tfoot", "th",       "thead",  "tr", "track", "wbr"};
    // Eight is the length of the longest names here, "colgroup" and "optgroup"; a longer entry
    // needs this limit and the buffer raised together.
    if (name.size() > 8) return false;
    char lower[8];
    for (size_t i = 0; i < name.size(); ++i) lower[i] = ascii_lower(name[i]);
    return std::find(std::begin(NAMES), std::end(NAMES), std::string_view(lower, name.size())) !=
           std::end(NAMES);
}

RawHtmlEffect raw_html_effect(std::string_view html, int depth, int table_depth) {
    // The deepest values start at the depths passed in, so a piece with only closing tags still
    // reports where it began.
    RawHtmlEffect effect{0, 0, 0, depth, depth, table_depth, table_depth, 0};
    size_t text_start = 0;
    auto measure_text = [&](size_t text_end) {
        // A word can't be longer than the text around it, so short stretches skip the scan and
        // leave longest_word as it was.
        if (text_end - text_start > MAX_WORD_LENGTH) {
            effect.longest_word = std::max(
                effect.longest_word, longest_word(html.substr(text_start, text_end - text_start)));
        }
    };
    for_each_tag(html, [&](const Tag& tag) {
        // Returning before text_start moves keeps an unknown tag in the running text, matching
        // escape_unknown_tags, which makes it visible text.
        if (!is_html_element(tag.name)) {
            ++effect.unknown_tags;
            return;
        }
        measure_text(tag.begin);
        text_start = tag.end;
        const bool nests = !is_non_nesting_element(tag.name);
        const bool table = tag.name.size() == 5 && starts_with_ignoring_case(tag.name, "table");
        if (tag.closing) {
            // Closing tags aren't paired by name: each nesting one takes off a level, and stray
            // ones stop at zero.
            if (nests) effect.depth_after = std::max(effect.depth_after - 1, 0);
            if (table) effect.table_depth_after = std::max(effect.table_depth_after - 1, 0);
            return;
        }
        ++effect.tags;
        const std::string_view text = html.substr(tag.begin, tag.end - tag.begin);
        if (has_anchor_attribute(text)) ++effect.anchors;
        const bool self_closing = text.ends_with("/>");
        // From depth 2, "<div><p><b></b></div>" goes to 3, stays there for "p", reaches 4 at "b"
        // and returns to 2: deepest 4, depth_after 2.
        if (nests && !self_closing) effect.deepest = std::max(effect.deepest, ++effect.depth_after);
        if (table && !self_closing) {
            effect.deepest_table = std::max(effect.deepest_table, ++effect.table_depth_after);
        }
    });
    measure_text(html.size());
    return effect;
}

size_t raw_html_weight(std::string_view html) {
    size_t weight = 0;
    for_each_tag(html, [&](const Tag& tag) {
        if (tag.closing) return;
        char buffer[16];
        const std::string_view name = lower_name(tag.name, buffer);
        if (name == "td" || name == "th") {
            weight += RAW_TABLE_CELL_WEIGHT;
        } else if (name == "img") {
            weight += IMAGE_WEIGHT;
        } else {
            // Unknown tags weigh one as well, including those whose name is too long for the
            // buffer and comes back empty.
            weight += 1;
        }
    });
    return weight;
}

std::string escape_unknown_tags(std::string_view html) {
    std::string escaped;
    escaped.reserve(html.size() + 16);
    size_t copied = 0;
    for_each_tag(html, [&](const Tag& tag) {
        if (is_html_element(tag.name)) return;
        escaped.append(html.substr(copied, tag.begin - copied));
        escaped += "&lt;";
        // Only the "<" is replaced; the rest of the tag is copied with the text after it, so
        // "a<foo>b" becomes "a&lt;foo>b".
        copied = tag.begin + 1;
    });
    escaped.append(html.substr(copied));
    return escaped;
}

}  // namespace folvane::renderer::guards
