#include "front_matter.h"

#include <optional>
#include <vector>

#include "html_escape.h"
#include "tree_edits.h"

namespace folvane::renderer {
namespace {

struct Entry {
    std::string_view key;
    std::vector<std::string_view> lines;  // the value's source lines
    bool scalar = false;                  // written on the key's line alone
};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A scalar's text without the quotes YAML wraps it in.
std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// "key: value" at the left margin; nullopt for any other line.
std::optional<Entry> top_level_key(std::string_view line) {
    if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '#' ||
        line.front() == '-') {
        return std::nullopt;
    }
    for (size_t colon = line.find(':'); colon != std::string_view::npos;
         colon = line.find(':', colon + 1)) {
        if (colon + 1 < line.size() && line[colon + 1] != ' ' && line[colon + 1] != '\t' &&
            line[colon + 1] != '\r') {
            continue;  // "http://…" in a plain key
        }
        Entry entry{unquoted(trim(line.substr(0, colon))), {}};
        const std::string_view value = trim(line.substr(colon + 1));
        if (!value.empty()) entry.lines.push_back(value);
        entry.scalar = !value.empty();
        return entry;
    }
    return std::nullopt;
}

std::string table_of(const std::vector<Entry>& entries) {
    std::string html;
    if (entries.empty()) return html;
    html += "<table class=\"front-matter\" cellspacing=\"0\" cellpadding=\"6\">\n";
    for (const Entry& entry : entries) {
        html += "<tr><th align=\"left\" valign=\"top\">";
        append_escaped_html(html, entry.key, {.quotes = true});
        html += "</th><td valign=\"top\">";
        if (entry.scalar) {
            append_escaped_html(html, unquoted(trim(entry.lines.front())), {.quotes = true});
        } else if (!entry.lines.empty()) {
            // A nested value shows as it was written.
            html += "<pre>";
            for (size_t i = 0; i < entry.lines.size(); ++i) {
                if (i > 0) html += '\n';
                append_escaped_html(html, entry.lines[i], {.quotes = true});
            }
            html += "</pre>";
        }
        html += "</td></tr>\n";
    }
    html += "</table>";
    return html;
}

}  // namespace

FrontMatter take_front_matter(std::string_view document) {
    const auto next_line = [](std::string_view& rest) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    };
    // Trailing spaces after a marker are allowed, as YAML allows them.
    const auto is_marker = [](std::string_view line, std::string_view marker) {
        while (line.ends_with(' ') || line.ends_with('\t')) line.remove_suffix(1);
        return line == marker;
    };
    std::string_view rest = document;
    if (!is_marker(next_line(rest), "---")) return {{}, document};

    std::vector<Entry> entries;
    bool has_key = false;
    while (!rest.empty() &&
           static_cast<size_t>(rest.data() - document.data()) <= MAX_FRONT_MATTER_BYTES) {
        const std::string_view line = next_line(rest);
        if (is_marker(line, "---") || is_marker(line, "...")) {
            // Without one "key:" line nothing in it is YAML: the markers are thematic breaks
            // and what lies between them is the document's own text.
            if (!has_key) break;
            return {table_of(entries), rest};
        }
        if (std::optional<Entry> entry = top_level_key(line)) {
            if (entries.size() == MAX_FRONT_MATTER_KEYS) break;
            has_key = has_key || !entry->key.empty();
            entries.push_back(*entry);
        } else if (!trim(line).empty() && line.front() != '#') {
            if (entries.empty()) entries.push_back({{}, {}});
            entries.back().lines.push_back(line);
            entries.back().scalar = false;
        }
    }
    return {{}, document};
}

}  // namespace folvane::renderer
