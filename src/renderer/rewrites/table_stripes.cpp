#include "table_stripes.h"

namespace folvane::renderer {

namespace {

constexpr std::string_view BODY_OPEN = "<tbody>";

// The next "<tbody>" from `from`, found by its rarest letter: HTML holds a "<" every few
// bytes, and the search stops at each.
size_t find_body_open(std::string_view html, size_t from) {
    constexpr size_t RARE = BODY_OPEN.find('y');
    for (size_t at = html.find('y', from + RARE); at != std::string_view::npos;
         at = html.find('y', at + 1)) {
        if (html.substr(at - RARE, BODY_OPEN.size()) == BODY_OPEN) return at - RARE;
    }
    return std::string_view::npos;
}

}  // namespace

void append_with_striped_rows(std::string& out, std::string_view html) {
    constexpr std::string_view BODY_CLOSE = "</tbody>";
    constexpr std::string_view ROW = "<tr>";
    // An attribute rather than a class: a class rule costs Qt's import more.
    constexpr std::string_view STRIPED_ROW = "<tr bgcolor=\"#f6f8fa\">";
    size_t copied = 0;
    for (size_t body = find_body_open(html, 0); body != std::string_view::npos;) {
        const size_t end = html.find(BODY_CLOSE, body);
        const size_t stop = end == std::string_view::npos ? html.size() : end;
        // Rows are looked for only inside the table body.
        const std::string_view rows = html.substr(0, stop);
        bool shaded = false;
        for (size_t row = rows.find(ROW, body); row != std::string_view::npos;
             row = rows.find(ROW, row + ROW.size())) {
            if (shaded) {
                out.append(html.substr(copied, row - copied)).append(STRIPED_ROW);
                copied = row + ROW.size();
            }
            shaded = !shaded;
        }
        body = end == std::string_view::npos ? std::string_view::npos : find_body_open(html, end);
    }
    out.append(html.substr(copied));
}

}  // namespace folvane::renderer
