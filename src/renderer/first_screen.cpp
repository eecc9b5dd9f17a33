#include <algorithm>
#include <array>
#include <cctype>

#include "renderer.h"

namespace folvane::renderer {
namespace {

// Where a blank line may follow a block without ending it is decided by the line after the
// blank, so the scan follows just enough of CommonMark's block structure to know that a line
// starts at the top level: open fences and raw HTML blocks (which blank lines don't end),
// list items and block quotes (which a line at column 0 ends, unless it continues them), and
// HTML container elements whose Markdown content blank lines separate.

struct Fence {
    char marker = 0;
    size_t length = 0;
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool is_blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), is_space);
}

// Leading white space in columns, tabs stopping at multiples of four.
size_t indentation(std::string_view line, size_t& bytes) {
    size_t columns = 0;
    for (bytes = 0; bytes < line.size(); ++bytes) {
        if (line[bytes] == ' ') {
            ++columns;
        } else if (line[bytes] == '\t') {
            columns += 4 - columns % 4;
        } else {
            break;
        }
    }
    return columns;
}

std::optional<Fence> fence_opener(std::string_view rest) {
    if (rest.empty() || (rest[0] != '`' && rest[0] != '~')) return std::nullopt;
    const size_t length = rest.find_first_not_of(rest[0]);
    const size_t run = length == std::string_view::npos ? rest.size() : length;
    if (run < 3) return std::nullopt;
    // A backtick fence's info string can't hold a backtick (that line is inline code).
    if (rest[0] == '`' && rest.find('`', run) != std::string_view::npos) return std::nullopt;
    return Fence{rest[0], run};
}

bool closes_fence(const Fence& fence, std::string_view rest) {
    const size_t length = rest.find_first_not_of(fence.marker);
    const size_t run = length == std::string_view::npos ? rest.size() : length;
    return run >= fence.length && is_blank(rest.substr(run));
}

// The width of a list marker with the white space after it (the item's content column
// relative to the marker), or nothing when `rest` doesn't open a list item.
std::optional<size_t> list_marker_width(std::string_view rest) {
    size_t marker = 0;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+' || rest[0] == '*')) {
        marker = 1;
    } else {
        while (marker < rest.size() && marker < 9 &&
               std::isdigit(static_cast<unsigned char>(rest[marker]))) {
            ++marker;
        }
        if (marker == 0 || marker >= rest.size() || (rest[marker] != '.' && rest[marker] != ')')) {
            return std::nullopt;
        }
        ++marker;
    }
    if (marker == rest.size()) return marker + 1;
    if (rest[marker] != ' ' && rest[marker] != '\t') return std::nullopt;
    size_t spaces = 0;
    while (marker + spaces < rest.size() && is_space(rest[marker + spaces])) ++spaces;
    // Five or more spaces start indented code inside the item, one space after the marker.
    if (spaces > 4 || marker + spaces == rest.size()) return marker + 1;
    return marker + spaces;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool contains_nocase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    for (size_t at = 0; at + needle.size() <= text.size(); ++at) {
        if (starts_with_nocase(text.substr(at), needle)) return true;
    }
    return false;
}

// Raw HTML blocks that only their end marker closes, blank lines or not: the marker, or
// nothing when `rest` doesn't start one.
std::optional<std::string_view> raw_html_end(std::string_view rest) {
    struct Verbatim {
        std::string_view open, close;
    };
    static constexpr std::array<Verbatim, 4> VERBATIM = {{{"<script", "</script>"},
                                                          {"<pre", "</pre>"},
                                                          {"<style", "</style>"},
                                                          {"<textarea", "</textarea>"}}};
    for (const Verbatim& element : VERBATIM) {
        if (!starts_with_nocase(rest, element.open)) continue;
        const size_t after = element.open.size();
        if (after == rest.size() || is_space(rest[after]) || rest[after] == '>') {
            return element.close;
        }
    }
    if (rest.starts_with("<!--")) return "-->";
    if (rest.starts_with("<?")) return "?>";
    if (rest.starts_with("<![CDATA[")) return "]]>";
    if (rest.size() > 2 && rest.starts_with("<!") &&
        std::isalpha(static_cast<unsigned char>(rest[2]))) {
        return ">";
    }
    return std::nullopt;
}

// Elements that commonly wrap Markdown in READMEs; a blank line inside one is no boundary.
bool is_container_element(std::string_view name) {
    static constexpr std::array<std::string_view, 18> NAMES = {
        "article", "aside",    "blockquote", "center",  "details", "div",
        "dl",      "fieldset", "figure",     "footer",  "form",    "header",
        "main",    "nav",      "ol",         "section", "table",   "ul"};
    return std::find(NAMES.begin(), NAMES.end(), name) != NAMES.end();
}

// Opened minus closed container elements on one line of raw HTML.
int container_balance(std::string_view line) {
    int balance = 0;
    for (size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
        size_t name_start = at + 1;
        const bool closing = name_start < line.size() && line[name_start] == '/';
        if (closing) ++name_start;
        size_t name_end = name_start;
        std::array<char, 12> name{};
        while (name_end < line.size() && name_end - name_start < name.size() &&
               std::isalnum(static_cast<unsigned char>(line[name_end]))) {
            name[name_end - name_start] =
                static_cast<char>(std::tolower(static_cast<unsigned char>(line[name_end])));
            ++name_end;
        }
        if (!is_container_element(std::string_view(name.data(), name_end - name_start))) continue;
        balance += closing ? -1 : 1;
    }
    return balance;
}

bool is_thematic_break(std::string_view rest) {
    if (rest.empty() || (rest[0] != '-' && rest[0] != '*' && rest[0] != '_')) return false;
    size_t marks = 0;
    for (const char c : rest) {
        if (c == rest[0]) {
            ++marks;
        } else if (!is_space(c)) {
            return false;
        }
    }
    return marks >= 3;
}

// Whether a line right after paragraph text starts a block of its own instead of continuing
// the paragraph lazily (lazy lines stay inside the list item or block quote they follow).
bool interrupts_paragraph(std::string_view rest) {
    return fence_opener(rest) || rest.starts_with('#') || rest.starts_with('>') ||
           rest.starts_with('<') || is_thematic_break(rest) || list_marker_width(rest);
}

bool is_front_matter_fence(std::string_view line, std::string_view marker) {
    return line.starts_with(marker) && is_blank(line.substr(marker.size()));
}

class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool at_end() const { return next_ == text_.size(); }
    size_t position() const { return next_; }

    std::string_view read() {
        const size_t end = std::min(text_.find('\n', next_), text_.size());
        const std::string_view line = text_.substr(next_, end - next_);
        next_ = std::min(end + 1, text_.size());
        return line;
    }

private:
    std::string_view text_;
    size_t next_ = 0;
};

}  // namespace

std::optional<size_t> first_screen_length(std::string_view markdown, size_t target,
                                          size_t search_limit) {
    LineReader lines(markdown);
    // Front matter is one block however many blank lines it holds; an unclosed one may run
    // to the end, so no cut is safe.
    if (is_front_matter_fence(markdown.substr(0, markdown.find('\n')), "---")) {
        lines.read();
        for (;;) {
            if (lines.at_end() || lines.position() >= search_limit) return std::nullopt;
            const std::string_view line = lines.read();
            if (is_front_matter_fence(line, "---") || is_front_matter_fence(line, "...")) break;
        }
    }

    enum class Container { none, list, quote };
    Container container = Container::none;
    size_t item_content_column = 0;
    std::optional<Fence> fence;
    std::optional<std::string_view> html_end;
    int open_elements = 0;
    bool after_blank = false;
    std::optional<size_t> last_cut;

    while (!lines.at_end() && lines.position() < search_limit) {
        const size_t start = lines.position();
        const std::string_view line = lines.read();
        if (fence) {
            size_t bytes = 0;
            if (indentation(line, bytes) <= 3 && closes_fence(*fence, line.substr(bytes))) {
                fence.reset();
            }
            continue;
        }
        if (html_end) {
            if (contains_nocase(line, *html_end)) html_end.reset();
            continue;
        }
        if (is_blank(line)) {
            // A block quote ends at a blank line; a list item may go on after one.
            if (container == Container::quote) container = Container::none;
            after_blank = true;
            continue;
        }

        size_t indent_bytes = 0;
        const size_t indent = indentation(line, indent_bytes);
        const std::string_view rest = line.substr(indent_bytes);
        if (container == Container::list) {
            if (indent >= item_content_column) {
                after_blank = false;
                continue;
            }
            if (indent <= 3) {
                if (const auto width = list_marker_width(rest)) {
                    item_content_column = indent + *width;
                    after_blank = false;
                    continue;
                }
            }
            if (!after_blank && !(indent <= 3 && interrupts_paragraph(rest))) continue;
            container = Container::none;
        } else if (container == Container::quote) {
            if (indent <= 3 && rest.starts_with('>')) continue;
            if (!after_blank && !(indent <= 3 && interrupts_paragraph(rest))) continue;
            container = Container::none;
        }

        if (after_blank && indent == 0 && open_elements == 0 && start > 0 &&
            !list_marker_width(rest)) {
            if (start >= target) return start;
            last_cut = start;
        }
        after_blank = false;
        if (indent > 3) continue;  // indented code, or a paragraph going on
        if ((fence = fence_opener(rest))) continue;
        if (rest.starts_with('<')) {
            html_end = raw_html_end(rest);
            if (html_end) {
                if (contains_nocase(rest.substr(2), *html_end)) html_end.reset();
            } else {
                open_elements = std::max(0, open_elements + container_balance(rest));
            }
        } else if (rest.starts_with('>')) {
            container = Container::quote;
        } else if (const auto width = list_marker_width(rest); width && !is_thematic_break(rest)) {
            container = Container::list;
            item_content_column = indent + *width;
        }
    }
    return last_cut;
}

}  // namespace folvane::renderer
