#include "renderer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "assets.h"
#include "highlight.h"
#include "render_guards.h"
#include "utf8_text.h"

namespace folvane::renderer {
namespace {

// The cmark-gfm extensions we attach. Heading ids, the heading tree, fenced-code
// colouring and the Qt-friendly task-list and strikethrough markup are done by
// rewriting the parsed tree below, not by extensions.
constexpr std::array<const char*, 5> EXTENSIONS = {"table", "strikethrough", "tasklist", "autolink",
                                                   "tagfilter"};

// UNSAFE keeps raw HTML (READMEs rely on <p align>, <img>, <kbd>, <br>); the
// tagfilter extension still neutralises <script>, <style>, <iframe> and the like.
// VALIDATE_UTF8 replaces broken bytes so the page and the ids are valid UTF-8.
constexpr int EXTENSION_CONFIGS = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES |
                                  CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_VALIDATE_UTF8;

// Task markers of numbered lists (see rewrite_task_list); the no-break space
// keeps the box on the line of the text.
constexpr const char* BALLOT_BOX = "\u2610\u00a0";
constexpr const char* BALLOT_BOX_CHECKED = "\u2611\u00a0";

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};
struct CmarkStringDeleter {
    void operator()(char* text) const { cmark_get_default_mem_allocator()->free(text); }
};
using ParserPtr = std::unique_ptr<cmark_parser, ParserDeleter>;
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;
using IterPtr = std::unique_ptr<cmark_iter, IterDeleter>;
using CmarkString = std::unique_ptr<char, CmarkStringDeleter>;

// One heading as the tree walk recorded it, in document order.
struct HeadingToken {
    int level = 1;
    std::string id;
    std::string name;
};

void append_escaped_attribute(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

// The heading's text as a reader sees it: markup dropped, inline code kept.
// Iterative: emphasis can nest deeper than a recursion should go.
void append_plain_text(cmark_node* heading, std::string& out) {
    const IterPtr iter(cmark_iter_new(heading));
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        if (event != CMARK_EVENT_ENTER) continue;
        cmark_node* node = cmark_iter_get_node(iter.get());
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_CODE:
                if (const char* literal = cmark_node_get_literal(node)) out += literal;
                break;
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK:
                out += ' ';
                break;
            default:
                break;
        }
    }
}

// GitHub's rule: lower case, keep letters, marks, numbers, connector punctuation
// and hyphens, turn spaces into hyphens, drop everything else.
std::string github_slug(std::string_view text) {
    std::string slug;
    slug.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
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

// Hands out heading ids that are unique in the page, also against the ids
// taken by something else (the footnotes).
class IdAllocator {
public:
    void reserve(std::string id) { used_.insert(std::move(id)); }

    std::string unique_id(std::string base) {
        if (base.empty()) base = "section";
        std::string candidate = base;
        if (used_.contains(candidate)) {
            // Remembering the last suffix per base keeps many equal headings linear.
            int& last_suffix = last_suffix_[base];
            do {
                candidate = base + '-' + std::to_string(++last_suffix);
            } while (used_.contains(candidate));
        }
        used_.insert(candidate);
        return candidate;
    }

private:
    std::unordered_set<std::string> used_;
    std::unordered_map<std::string, int> last_suffix_;
};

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

// Rewrites the parsed tree for Qt's rich-text engine. Replaced nodes are kept
// alive until rendering is done: inline text moved out of a heading or
// paragraph still points into the replaced block's buffer.
class TreeRewriter {
public:
    explicit TreeRewriter(cmark_node* document) : document_(document) {}

    std::vector<HeadingToken> rewrite() {
        collect();
        reserve_footnote_ids();
        if (!footnote_definitions_.empty()) {
            // The footnotes follow the text; a rule sets them apart as on GitHub.
            insert_custom(CMARK_NODE_CUSTOM_BLOCK, "<hr>", footnote_definitions_.front(), nullptr);
        }
        std::vector<HeadingToken> headings;
        headings.reserve(headings_.size());
        for (cmark_node* heading : headings_) headings.push_back(rewrite_heading(heading));
        for (cmark_node* code_block : code_blocks_) rewrite_code_block(code_block);
        for (cmark_node* list : task_lists_) rewrite_task_list(list);
        for (cmark_node* strikethrough : strikethroughs_) {
            replace_with_custom(strikethrough, CMARK_NODE_CUSTOM_INLINE, "<s>", "</s>");
        }
        return headings;
    }

private:
    // cmark-gfm numbers the footnotes in the order the definitions now stand in
    // and names them fn-LABEL, fnref-LABEL, then fnref-LABEL-2, -3, ... for
    // further references; every reference's literal is its footnote's number.
    void reserve_footnote_ids() {
        for (size_t index = 0; index < footnote_definitions_.size(); ++index) {
            const std::string label = footnote_label(footnote_definitions_[index]);
            if (label.empty()) continue;
            ids_.reserve("fn-" + label);
            ids_.reserve("fnref-" + label);
            const auto count = footnote_reference_counts_.find(static_cast<int>(index) + 1);
            if (count == footnote_reference_counts_.end()) continue;
            for (int repeat = 2; repeat <= count->second; ++repeat) {
                ids_.reserve("fnref-" + label + '-' + std::to_string(repeat));
            }
        }
    }

    void collect() {
        cmark_syntax_extension* const tasklist = cmark_find_syntax_extension("tasklist");
        cmark_syntax_extension* const strikethrough = cmark_find_syntax_extension("strikethrough");
        const IterPtr iter(cmark_iter_new(document_));
        cmark_node* last_task_list = nullptr;
        for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
             event = cmark_iter_next(iter.get())) {
            if (event != CMARK_EVENT_ENTER) continue;
            cmark_node* node = cmark_iter_get_node(iter.get());
            switch (cmark_node_get_type(node)) {
                case CMARK_NODE_HEADING:
                    headings_.push_back(node);
                    break;
                case CMARK_NODE_CODE_BLOCK:
                    code_blocks_.push_back(node);
                    break;
                case CMARK_NODE_FOOTNOTE_DEFINITION:
                    footnote_definitions_.push_back(node);
                    break;
                case CMARK_NODE_FOOTNOTE_REFERENCE:
                    if (const char* number = cmark_node_get_literal(node)) {
                        ++footnote_reference_counts_[std::atoi(number)];
                    }
                    break;
                case CMARK_NODE_ITEM:
                    if (tasklist != nullptr && cmark_node_get_syntax_extension(node) == tasklist) {
                        cmark_node* list = cmark_node_parent(node);
                        if (list != last_task_list) task_lists_.push_back(list);
                        last_task_list = list;
                    }
                    break;
                default:
                    if (strikethrough != nullptr &&
                        cmark_node_get_syntax_extension(node) == strikethrough) {
                        strikethroughs_.push_back(node);
                    }
            }
        }
    }

    // Moves `node`'s children into a new custom node that takes its place.
    void replace_with_custom(cmark_node* node, cmark_node_type type, const char* on_enter,
                             const char* on_exit) {
        NodePtr custom(cmark_node_new(type));
        cmark_node_set_on_enter(custom.get(), on_enter);
        cmark_node_set_on_exit(custom.get(), on_exit);
        if (!cmark_node_replace(node, custom.get())) return;
        cmark_node* const placed = custom.release();
        replaced_.emplace_back(node);
        while (cmark_node* child = cmark_node_first_child(node)) {
            cmark_node_append_child(placed, child);
        }
    }

    // Puts a childless custom node with `text` before `sibling` or first into `parent`.
    static void insert_custom(cmark_node_type type, const char* text, cmark_node* sibling,
                              cmark_node* parent) {
        NodePtr custom(cmark_node_new(type));
        cmark_node_set_on_enter(custom.get(), text);
        const bool placed = sibling != nullptr ? cmark_node_insert_before(sibling, custom.get())
                                               : cmark_node_prepend_child(parent, custom.get());
        if (placed) custom.release();
    }

    HeadingToken rewrite_heading(cmark_node* heading) {
        HeadingToken token;
        token.level = cmark_node_get_heading_level(heading);
        if (token.level < 1 || token.level > 6) token.level = 1;
        append_plain_text(heading, token.name);
        token.id = ids_.unique_id(github_slug(token.name));

        const char digit = static_cast<char>('0' + token.level);
        std::string on_enter = "<h";
        on_enter += digit;
        on_enter += " id=\"";
        on_enter += token.id;  // slugs hold no character that needs escaping
        // Qt's import tells anchors apart only by comparing each new one with all the others,
        // quadratic in the headings (1,400 headings: a fifth of the import). The title it
        // hashes at once; the window keeps it from showing as a tooltip.
        on_enter += "\" title=\"";
        on_enter += token.id;
        on_enter += "\">";
        const char on_exit[] = {'<', '/', 'h', digit, '>', '\0'};
        replace_with_custom(heading, CMARK_NODE_CUSTOM_BLOCK, on_enter.c_str(), on_exit);
        return token;
    }

    void rewrite_code_block(cmark_node* code_block) {
        const char* literal = cmark_node_get_literal(code_block);
        std::string_view code = literal != nullptr ? literal : "";
        // cmark keeps the block's last line feed; Qt would show it as an empty line.
        if (code.ends_with('\n')) code.remove_suffix(1);

        std::string_view language;
        if (const char* info = cmark_node_get_fence_info(code_block)) {
            language = info;
            language = language.substr(0, language.find_first_of(" \t"));
        }

        std::string html;
        html.reserve(code.size() + code.size() / 2 + 64);
        // Qt ignores padding on <pre>; a one-cell table gives the block room.
        html +=
            "<table class=\"code\" width=\"100%\" cellspacing=\"0\" cellpadding=\"10\"><tr><td "
            "class=\"code\"><pre><code";
        if (!language.empty()) {
            html += " class=\"language-";
            append_escaped_attribute(html, language);
            html += '"';
        }
        html += '>';
        highlight::append_code_html(html, code, language);
        html += "</code></pre></td></tr></table>";
        replace_with_custom(code_block, CMARK_NODE_CUSTOM_BLOCK, html.c_str(), "");
    }

    // Qt drops cmark's <input type="checkbox">. In a bullet list Qt draws real
    // checkbox markers for <li class="checked|unchecked">; in a numbered list
    // those markers would replace the numbers, so the item keeps its number and
    // starts with a ballot-box character instead.
    void rewrite_task_list(cmark_node* list) {
        cmark_syntax_extension* const tasklist = cmark_find_syntax_extension("tasklist");
        const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
        const bool tight = cmark_node_get_list_tight(list) != 0;

        std::string list_open = "<ul>";
        if (ordered) {
            const int start = cmark_node_get_list_start(list);
            list_open = start == 1 ? "<ol>" : "<ol start=\"" + std::to_string(start) + "\">";
        }
        std::vector<cmark_node*> items;
        for (cmark_node* item = cmark_node_first_child(list); item != nullptr;
             item = cmark_node_next(item)) {
            items.push_back(item);
        }
        replace_with_custom(list, CMARK_NODE_CUSTOM_BLOCK, list_open.c_str(),
                            ordered ? "</ol>" : "</ul>");

        for (cmark_node* item : items) {
            const bool is_task = cmark_node_get_syntax_extension(item) == tasklist;
            const bool checked = is_task && cmark_gfm_extensions_get_tasklist_item_checked(item);
            const char* item_open = "<li>";
            if (is_task && !ordered) {
                item_open = checked ? "<li class=\"checked\">" : "<li class=\"unchecked\">";
            }

            cmark_node* first_paragraph = cmark_node_first_child(item);
            if (first_paragraph != nullptr &&
                cmark_node_get_type(first_paragraph) != CMARK_NODE_PARAGRAPH) {
                first_paragraph = nullptr;
            }
            if (is_task && ordered) {
                const char* box = checked ? BALLOT_BOX_CHECKED : BALLOT_BOX;
                if (first_paragraph != nullptr) {
                    insert_custom(CMARK_NODE_CUSTOM_INLINE, box, nullptr, first_paragraph);
                } else {
                    insert_custom(CMARK_NODE_CUSTOM_BLOCK, box, nullptr, item);
                }
            }
            // Paragraphs of a tight list render bare only while their grandparent
            // is a list node; that list is gone now, so unwrap them here.
            if (tight) {
                std::vector<cmark_node*> paragraphs;
                for (cmark_node* child = cmark_node_first_child(item); child != nullptr;
                     child = cmark_node_next(child)) {
                    if (cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH) {
                        paragraphs.push_back(child);
                    }
                }
                for (cmark_node* paragraph : paragraphs) {
                    replace_with_custom(paragraph, CMARK_NODE_CUSTOM_BLOCK, "", "");
                }
            }
            replace_with_custom(item, CMARK_NODE_CUSTOM_BLOCK, item_open, "</li>");
        }
    }

    cmark_node* document_;
    IdAllocator ids_;
    std::vector<cmark_node*> headings_;
    std::vector<cmark_node*> code_blocks_;
    std::vector<cmark_node*> footnote_definitions_;
    std::unordered_map<int, int> footnote_reference_counts_;
    std::vector<cmark_node*> task_lists_;
    std::vector<cmark_node*> strikethroughs_;
    std::vector<NodePtr> replaced_;
};

std::vector<TocEntry> nest_entries(std::span<const HeadingToken> tokens, size_t& position,
                                   int parent_level) {
    std::vector<TocEntry> entries;
    while (position < tokens.size() && tokens[position].level > parent_level) {
        const HeadingToken& token = tokens[position++];
        TocEntry entry{token.level, token.id, token.name, {}};
        entry.children = nest_entries(tokens, position, token.level);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A heading nests under the nearest earlier heading of a lower level; headings
// without one are top level. Levels are 1..6, so the recursion stays shallow.
std::vector<TocEntry> _toc_tokens_to_entries(std::span<const HeadingToken> tokens) {
    size_t position = 0;
    return nest_entries(tokens, position, 0);
}

// Read on every call, so edits to the stylesheet show at the next rendering.
std::string _load_css() {
    try {
        std::ifstream file(assets::asset_path("style.css"), std::ios::binary);
        if (!file) return {};
        std::string css{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (file.bad() || !is_valid_utf8(css)) return {};
        // A byte-order mark is not part of the text and would spoil the first rule.
        if (std::string_view(css).starts_with("\xEF\xBB\xBF")) css.erase(0, 3);
        return css;
    } catch (...) {
        return {};
    }
}

std::string build_page(std::string_view css, std::string_view body) {
    constexpr std::string_view HEAD =
        "<html>\n<head>\n<meta charset=\"utf-8\">\n<style type=\"text/css\">\n";
    constexpr std::string_view MIDDLE = "\n</style>\n</head>\n<body>\n";
    constexpr std::string_view TAIL = "\n</body>\n</html>";
    std::string page;
    page.reserve(HEAD.size() + css.size() + MIDDLE.size() + body.size() + TAIL.size());
    page += HEAD;
    page += css;
    page += MIDDLE;
    page += body;
    page += TAIL;
    return page;
}

RenderResult convert(std::string_view md_text) {
    cmark_gfm_core_extensions_ensure_registered();
    // A fresh parser per document: ids and footnote numbering never leak between calls.
    const ParserPtr parser(cmark_parser_new(EXTENSION_CONFIGS));
    if (!parser) throw std::bad_alloc();
    for (const char* name : EXTENSIONS) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    const std::optional<std::string> defused = defuse_input(md_text);
    const std::string_view text = defused ? std::string_view(*defused) : md_text;
    const size_t parsed_size = parse_limit(text);
    cmark_parser_feed(parser.get(), text.data(), parsed_size);
    const NodePtr document(cmark_parser_finish(parser.get()));
    if (!document) throw std::bad_alloc();

    bound_page(document.get(), text, parsed_size);
    TreeRewriter rewriter(document.get());
    const std::vector<HeadingToken> headings = rewriter.rewrite();

    const CmarkString body(cmark_render_html(document.get(), EXTENSION_CONFIGS,
                                             cmark_parser_get_syntax_extensions(parser.get())));
    std::string_view fragment = body ? body.get() : "";
    if (fragment.ends_with('\n')) fragment.remove_suffix(1);

    std::string page = build_page(_load_css(), fragment);
    // cmark-gfm can cut a multi-byte character in half where it drops text (seen with
    // footnote openers); the page must stay valid UTF-8 whatever the input was.
    replace_invalid_utf8(page);
    return {std::move(page), _toc_tokens_to_entries(headings)};
}

}  // namespace

RenderResult render_markdown(std::string_view md_text, std::string_view /*base_dir*/) {
    try {
        return convert(md_text);
    } catch (...) {
        // Only resource exhaustion gets here; still show the text rather than nothing.
        try {
            std::string body = "<pre>";
            highlight::append_code_html(body, md_text, {});
            body += "</pre>";
            return {build_page({}, body), {}};
        } catch (...) {
            return {};
        }
    }
}

}  // namespace folvane::renderer
