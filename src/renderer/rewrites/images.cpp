/*
 * Replaces images the viewer will not show with a small label holding their alt text or, without
 * one, their file name. One ImageJudge decides for the whole page: it remembers its verdict for
 * each source and charges what it accepts to a shared allowance. Markdown images become inline
 * HTML through TreeEdits, while <img> tags in raw HTML are found by a small scanner and rewritten
 * inside their node's literal. Images that can be shown are left as they are.
 */
#include "images.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>

#include "cmark_handles.h"
#include "html_escape.h"
#include "image_allowance.h"
#include "utf8_path.h"

namespace folvane::renderer {
namespace {

// The no-break spaces pad the label and, unlike plain ones, are not collapsed at its edges.
constexpr const char* LABEL_OPEN = "<small class=\"image-alt\">\u00a0";
constexpr const char* LABEL_CLOSE = "\u00a0</small>";

char lower(char c) {
    // The cast matters: std::tolower is undefined for the negative values a plain char takes for
    // UTF-8 bytes.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// `prefix` must be lower case already, as only `text` is lowered.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i]) return false;
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "%20" gives 2 * 16 + 0 = 32, a space. An escape that is cut short or not hexadecimal
        // stays as written, so "100%" comes through unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The URL scheme, lower case, or nothing for a path. One letter is a Windows drive.
std::optional<std::string> scheme_of(std::string_view src) {
    const size_t colon = src.find(':');
    // "C:/x.png" has its colon at 1 and counts as a path, as does a source without a colon.
    if (colon == std::string_view::npos || colon < 2) return std::nullopt;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const char c = src[i];
        const bool allowed =
            std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
        // A character no scheme may hold, such as the slash in "img/a:b.png", means the colon
        // belongs to a path.
        if (!allowed || (i == 0 && std::isalpha(static_cast<unsigned char>(c)) == 0))
            return std::nullopt;
        scheme += lower(c);
    }
    return scheme;
}

// The path part of a local source: no query, no fragment, percent escapes decoded.
std::string local_path(std::string_view src) {
    // The cut comes before the decoding, so that an escaped "#" or "?" stays part of the name:
    // "a%23b.png?raw=1" gives "a#b.png".
    src = src.substr(0, src.find_first_of("?#"));
    return percent_decoded(src);
}

// The last segment of the source's path: what a label says when the image has no alt text.
std::string file_name(std::string_view src) {
    std::string path = local_path(src);
    while (!path.empty() && path.back() == '/') path.pop_back();
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shows what the viewer will read: a data: URL or a local regular file, not empty, within the
// bounds of one image and of the page.
class ImageJudge {
public:
    explicit ImageJudge(std::string_view base_dir) : base_dir_(base_dir) {}

    bool can_show(std::string_view src) {
        // Trimmed before the lookup, so that " a.png" and "a.png" share one verdict.
        while (!src.empty() && std::isspace(static_cast<unsigned char>(src.front())))
            src.remove_prefix(1);
        while (!src.empty() && std::isspace(static_cast<unsigned char>(src.back())))
            src.remove_suffix(1);
        // "//host/x.png" names a host but has no scheme, and would otherwise pass for a local
        // path.
        if (src.empty() || src.starts_with("//")) return false;
        const std::string path = local_path(src);
        const std::optional<std::string> scheme = scheme_of(src);
        // Other schemes, http and https among them, are refused here without an entry in
        // `judged_`.
        if (scheme && scheme != "data" && scheme != "file") return false;
        // The viewer reads each source once however often it is referenced, so each is judged,
        // and paid for, once.
        std::string key(src);
        const auto known = judged_.find(key);
        if (known != judged_.end()) return known->second;
        bool shown = false;
        if (scheme == "data") {
            // The length of the URL as written is what counts, not that of the decoded picture. An
            // oversized one fails the first test and takes nothing from the allowance.
            shown = src.size() <= MAX_IMAGE_DATA_URL_BYTES && allowance_.take(src.size());
        } else {
            // 5 is the length of "file:", whatever its case. What follows still has its slashes,
            // which file_fits sorts out.
            shown = scheme ? file_fits(local_path(src.substr(5)), true) : file_fits(path, false);
        }
        judged_.emplace(std::move(key), shown);
        return shown;
    }

private:
    bool file_fits(std::string path, bool from_file_url) {
        if (from_file_url) {
            // file:///C:/x, file:///home/x and file://localhost/x
            if (path.starts_with("//localhost/"))
                path.erase(0, 11);
            else if (path.starts_with("//"))
                path.erase(0, 2);
#if defined(_WIN32)
            // "///C:/x" has become "/C:/x" by now; without its first slash it is a drive path.
            if (path.size() > 2 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
#endif
        }
        std::filesystem::path file = path_from_utf8(path);
        if (file.is_relative()) {
            // Accepted without a look at the disk, so nothing is charged to the allowance.
            if (base_dir_.empty()) return true;  // the viewer's search paths decide
            file = path_from_utf8(base_dir_) / file;
        }
        // An endless kernel file (/proc/self/pagemap) reports no size, and an empty file is no
        // picture either.
        std::error_code error;
        // The error_code overloads report a missing or unreadable file as a refusal instead of
        // throwing.
        if (!std::filesystem::is_regular_file(file, error)) return false;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        // take() stands last, so a file that fails an earlier test uses up none of the page's
        // allowance.
        return !error && size > 0 && size <= MAX_IMAGE_FILE_BYTES && allowance_.take(size);
    }

    // A view, not a copy: the caller's string must outlive the judge.
    std::string_view base_dir_;
    ImageAllowance allowance_;
    std::unordered_map<std::string, bool> judged_;
};

// The alt text as cmark-gfm writes it into the attribute: markup dropped, code and tags kept.
std::string alt_text(cmark_node* image) {
    std::string text;
    const IterPtr iter(cmark_iter_new(image));
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        if (event != CMARK_EVENT_ENTER) continue;
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        // These nodes are leaves, which the iterator enters but never exits, so the test above
        // loses none of them.
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE) {
            if (const char* literal = cmark_node_get_literal(node)) text += literal;
        } else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
            text += ' ';
        }
    }
    return text;
}

// Raw HTML, because a table cell takes no custom node.
void label_image(cmark_node* image, ImageJudge& judge, TreeEdits& edits) {
    const char* url = cmark_node_get_url(image);
    const std::string_view src = url != nullptr ? url : "";
    if (judge.can_show(src)) return;
    std::string alt = alt_text(image);
    if (alt.empty()) alt = file_name(src);
    std::string label = LABEL_OPEN;
    // The alt text may hold tags from inline HTML, which must show as text and not act as markup.
    append_escaped_html(label, alt, {.quotes = true});
    label += LABEL_CLOSE;
    edits.replace_with_inline_html(image, label.c_str());
}

// The hyphen keeps "data-src" one name, so its value is not taken for that of "src".
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == ':';
}

struct ImgTag {
    // Counted from the start of the whole HTML, not from the tag.
    size_t end = 0;  // one past the closing '>'
    std::string src;
    std::optional<std::string> alt;
};

// Reads the tag that starts at `begin` ("<img"), or nothing when it doesn't close.
std::optional<ImgTag> read_img_tag(std::string_view html, size_t begin) {
    ImgTag tag;
    size_t i = begin + 4;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '>') {
            tag.end = i + 1;
            return tag;
        }
        // Steps over spaces, the slash of "/>" and stray punctuation between attributes.
        if (!is_name_char(c)) {
            ++i;
            continue;
        }
        const size_t name_begin = i;
        while (i < html.size() && is_name_char(html[i])) ++i;
        std::string name;
        for (size_t k = name_begin; k < i; ++k) name += lower(html[k]);
        while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
        // An attribute without a value; `i` already stands on whatever comes next.
        if (i >= html.size() || html[i] != '=') continue;
        ++i;
        while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
        std::string value;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
            const char quote = html[i];
            // A quoted value is skipped whole, so a '>' inside it does not end the tag.
            const size_t close = html.find(quote, i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            value = html.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const size_t value_begin = i;
            while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
                   html[i] != '>')
                ++i;
            value = html.substr(value_begin, i - value_begin);
        }
        if (name == "src") tag.src = std::move(value);
        if (name == "alt") tag.alt = std::move(value);
    }
    return std::nullopt;
}

// Builds the new text apart, since `html` is a view of the node's own literal and must stay valid
// until the last piece is copied. In `a<img src="">b` the tag runs from 1 to 13: "a" is copied,
// the label added, and "b" follows from `copied` = 13.
void label_raw_images(cmark_node* node, ImageJudge& judge) {
    const char* literal = cmark_node_get_literal(node);
    if (literal == nullptr) return;
    const std::string_view html = literal;
    std::string rewritten;
    size_t copied = 0;
    for (size_t at = 0; (at = html.find('<', at)) != std::string_view::npos; ++at) {
        if (!starts_with_nocase(html.substr(at), "<img")) continue;
        if (at + 4 < html.size() && is_name_char(html[at + 4])) continue;  // <imgfoo>
        const std::optional<ImgTag> tag = read_img_tag(html, at);
        // An unclosed tag ends the scan, but labels made before it are still written below.
        if (!tag) break;
        if (judge.can_show(tag->src)) {
            // The loop's ++at then lands just past the tag, so a '<' inside an attribute value is
            // never taken for a tag.
            at = tag->end - 1;
            continue;
        }
        rewritten.append(html.substr(copied, at - copied));
        rewritten += LABEL_OPEN;
        if (tag->alt && !tag->alt->empty()) {
            // An alt attribute is HTML already: its entities stay, stray brackets and quotes don't.
            append_escaped_html(rewritten, *tag->alt, {.quotes = true, .keep_entities = true});
        } else {
            append_escaped_html(rewritten, file_name(tag->src), {.quotes = true});
        }
        rewritten += LABEL_CLOSE;
        copied = tag->end;
        at = tag->end - 1;
    }
    // Nothing was labelled, so the literal stays untouched.
    if (copied == 0) return;
    rewritten.append(html.substr(copied));
    cmark_node_set_literal(node, rewritten.c_str());
}

}  // namespace

void label_unshowable_images(std::span<cmark_node* const> images,
                             std::span<cmark_node* const> raw_html, std::string_view base_dir,
                             TreeEdits& edits) {
    // Shared by both loops, so a source used in Markdown and in raw HTML gets one verdict and is
    // charged once. Markdown images draw on the allowance first, wherever they stand on the page.
    ImageJudge judge(base_dir);
    for (cmark_node* image : images) label_image(image, judge, edits);
    for (cmark_node* node : raw_html) label_raw_images(node, judge);
}

}  // namespace folvane::renderer
