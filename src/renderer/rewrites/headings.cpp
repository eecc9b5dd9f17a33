#include "headings.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "box_gaps.h"
#include "cmark_handles.h"
#include "html_escape.h"

namespace folvane::renderer {
namespace {

// Calls `enter` on each node inside `root` in document order; where it returns false, the
// nodes inside that node are passed over. Headings are many and their trees small, so the
// walk goes without an iterator's allocation. Iterative: emphasis can nest deeper than a
// recursion should go.
template <typename Enter>
void visit_inside(cmark_node* root, Enter enter) {
    cmark_node* node = cmark_node_first_child(root);
    while (node != nullptr) {
        cmark_node* const child = cmark_node_first_child(node);
        if (enter(node) && child != nullptr) {
            node = child;
            continue;
        }
        for (;;) {
            if (cmark_node* const next = cmark_node_next(node)) {
                node = next;
                break;
            }
            node = cmark_node_parent(node);
            if (node == root) return;
        }
    }
}

// The heading's text as a reader sees it: markup dropped, inline code kept,
// images left out (their alt text is not shown where the image is).
void append_plain_text(cmark_node* heading, std::string& out) {
    // Most headings are one run of text.
    cmark_node* const only = cmark_node_first_child(heading);
    if (only != nullptr && cmark_node_next(only) == nullptr &&
        cmark_node_get_type(only) == CMARK_NODE_TEXT) {
        if (const char* literal = cmark_node_get_literal(only)) out += literal;
        return;
    }
    visit_inside(heading, [&](cmark_node* node) {
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_CODE:
                if (const char* literal = cmark_node_get_literal(node)) out += literal;
                break;
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK:
                out += ' ';
                break;
            case CMARK_NODE_IMAGE:
                return false;
            default:
                break;
        }
        return true;
    });
}

// The alt text of the heading's images, for a heading made of images alone (a logo).
void append_alt_text(cmark_node* heading, std::string& out) {
    const IterPtr iter(cmark_iter_new(heading));
    int images = 0;  // open around the node
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_IMAGE) {
            if (event == CMARK_EVENT_ENTER) {
                if (images == 0 && !out.empty() && out.back() != ' ') out += ' ';
                ++images;
            } else {
                --images;
            }
        } else if (images > 0 && event == CMARK_EVENT_ENTER &&
                   (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE)) {
            if (const char* literal = cmark_node_get_literal(node)) out += literal;
        }
    }
}

std::string_view trimmed(std::string_view text) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    while (text.ends_with(' ')) text.remove_suffix(1);
    return text;
}

// Qt gives a heading's id to its first character, one UTF-16 unit. When that character
// starts a link, the link becomes two anchors (Tab then selects only its first character);
// when it is one of a surrogate pair (most emoji) or of a sequence, the character is cut in
// two and shows as two boxes. A zero-width space before either takes the id instead.
void keep_first_character_whole(cmark_node* heading) {
    cmark_node* first = cmark_node_first_child(heading);
    while (first != nullptr && cmark_node_get_type(first) != CMARK_NODE_LINK &&
           cmark_node_first_child(first) != nullptr &&
           cmark_node_get_type(first) != CMARK_NODE_IMAGE) {
        first = cmark_node_first_child(first);
    }
    if (first == nullptr) return;
    const cmark_node_type type = cmark_node_get_type(first);
    bool split = type == CMARK_NODE_LINK;
    if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) {
        const char* literal = cmark_node_get_literal(first);
        // Any character past ASCII: a combining mark or variation selector may follow it.
        split = literal != nullptr && static_cast<unsigned char>(literal[0]) >= 0x80;
    }
    if (!split) return;
    TreeEdits::insert_custom(CMARK_NODE_CUSTOM_INLINE, "\u200b", nullptr, heading);
}

// Inline code is 85 % of the text around it. Qt's sizes are steps of the page's own size, not
// of the parent's, so code in a heading carries the step nearest 85 % of that heading's size
// (Qt's h1 to h4 are 2, 1.5, 1.2 and 1 times the text). In the element itself: a rule would
// be tried on every code element of the page.
constexpr const char* HEADING_CODE_SIZES[] = {"x-large", "large",   "medium",
                                              "small",   "x-small", "x-small"};
void size_code_to_heading(cmark_node* heading, int level, TreeEdits& edits) {
    cmark_node* const only = cmark_node_first_child(heading);
    if (only == nullptr ||
        (cmark_node_next(only) == nullptr && cmark_node_get_type(only) == CMARK_NODE_TEXT)) {
        return;
    }
    std::vector<cmark_node*> spans;
    visit_inside(heading, [&](cmark_node* node) {
        if (cmark_node_get_type(node) == CMARK_NODE_CODE) spans.push_back(node);
        return true;
    });
    for (cmark_node* span : spans) {
        std::string html = "<code style=\"font-size: ";
        html += HEADING_CODE_SIZES[level - 1];
        html += "\">";
        if (const char* literal = cmark_node_get_literal(span)) {
            append_escaped_html(html, literal, {.quotes = true});
        }
        html += "</code>";
        edits.replace_with_inline_html(span, html.c_str());
    }
}

HeadingToken anchor_heading(cmark_node* heading, IdAllocator& ids, TreeEdits& edits) {
    HeadingToken token;
    token.level = cmark_node_get_heading_level(heading);
    if (token.level < 1 || token.level > 6) token.level = 1;
    append_plain_text(heading, token.name);
    // GitHub's slug keeps the space an image leaves at an end ("name-"); the title doesn't.
    token.id = ids.unique_id(github_slug(token.name));
    token.name = trimmed(token.name);
    if (token.name.empty()) append_alt_text(heading, token.name);
    keep_first_character_whole(heading);
    size_code_to_heading(heading, token.level, edits);

    const char digit = static_cast<char>('0' + token.level);
    std::string on_enter;
    on_enter.reserve(48 + 2 * token.id.size());
    on_enter += "<h";
    on_enter += digit;
    on_enter += " id=\"";
    on_enter += token.id;  // slugs hold no character that needs escaping
    // Qt's import tells anchors apart only by comparing each new one with all the others,
    // quadratic in the headings (1,400 headings: a fifth of the import). The title it
    // hashes at once; the window keeps it from showing as a tooltip.
    on_enter += "\" title=\"";
    on_enter += token.id;
    on_enter += '"';
    if (follows_box(heading)) on_enter += TOP_MARGIN_AFTER_BOX;
    on_enter += '>';
    // GitHub rules off h1 and h2; Qt draws no border under a block, but draws a rule.
    static constexpr const char* ON_EXIT[] = {"</h1>\n<hr class=\"heading-rule\">",
                                              "</h2>\n<hr class=\"heading-rule\">",
                                              "</h3>",
                                              "</h4>",
                                              "</h5>",
                                              "</h6>"};
    edits.replace_with_custom(heading, CMARK_NODE_CUSTOM_BLOCK, on_enter.c_str(),
                              ON_EXIT[token.level - 1]);
    return token;
}

// Levels are 1..6, so the recursion stays shallow.
std::vector<TocEntry> nest_entries(std::span<HeadingToken> tokens, size_t& position,
                                   int parent_level) {
    std::vector<TocEntry> entries;
    while (position < tokens.size() && tokens[position].level > parent_level) {
        HeadingToken& token = tokens[position++];
        TocEntry entry{token.level, std::move(token.id), std::move(token.name), {}};
        entry.children = nest_entries(tokens, position, token.level);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// What an ASCII character becomes in a slug, or 0 where it is dropped: ASCII decides itself
// without a look at Unicode's tables. Letters, digits and "_" (the only connector punctuation
// below 128) are kept.
constexpr std::array<char, 128> ASCII_IN_SLUG = [] {
    std::array<char, 128> slug{};
    for (char c = 'a'; c <= 'z'; ++c) slug[static_cast<size_t>(c)] = c;
    for (char c = 'A'; c <= 'Z'; ++c)
        slug[static_cast<size_t>(c)] = static_cast<char>(c - 'A' + 'a');
    for (char c = '0'; c <= '9'; ++c) slug[static_cast<size_t>(c)] = c;
    slug['_'] = '_';
    slug[' '] = slug['-'] = '-';
    return slug;
}();

}  // namespace

std::string IdAllocator::unique_id(std::string base) {
    if (base.empty()) base = "section";
    if (used_.insert(base).second) return base;
    // Remembering the last suffix per base keeps many equal headings linear.
    int& last_suffix = last_suffix_[base];
    std::string candidate;
    do {
        candidate = base + '-' + std::to_string(++last_suffix);
    } while (!used_.insert(candidate).second);
    return candidate;
}

std::string github_slug(std::string_view text) {
    std::string slug;
    slug.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        // A run of ASCII is written straight into the slug: a slug is no longer than its text
        // but where lower case takes more bytes, which only text past ASCII can.
        if (bytes[offset] < 0x80) {
            size_t written = slug.size();
            slug.resize(written + static_cast<size_t>(length - offset));
            for (; offset < length && bytes[offset] < 0x80; ++offset) {
                if (const char kept = ASCII_IN_SLUG[bytes[offset]]) slug[written++] = kept;
            }
            slug.resize(written);
            continue;
        }
        UChar32 code_point = 0;
        U8_NEXT(bytes, offset, length, code_point);
        if (code_point < 0) continue;
        if (code_point == ' ' || code_point == '-') {
            slug += '-';
            continue;
        }
        const auto category = U_GET_GC_MASK(code_point);
        if ((category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_PC_MASK)) == 0) continue;
        const UChar32 lower = u_tolower(code_point);
        char encoded[U8_MAX_LENGTH];
        int32_t written = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(encoded), written, U8_MAX_LENGTH, lower, error);
        if (!error) slug.append(encoded, static_cast<size_t>(written));
    }
    return slug;
}

std::vector<HeadingToken> anchor_headings(std::span<cmark_node* const> headings, IdAllocator& ids,
                                          TreeEdits& edits) {
    std::vector<HeadingToken> tokens;
    tokens.reserve(headings.size());
    ids.make_room(headings.size());
    for (cmark_node* heading : headings) tokens.push_back(anchor_heading(heading, ids, edits));
    return tokens;
}

std::vector<TocEntry> _toc_tokens_to_entries(std::span<HeadingToken> tokens) {
    size_t position = 0;
    return nest_entries(tokens, position, 0);
}

}  // namespace folvane::renderer
