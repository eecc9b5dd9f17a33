#include "table_stripes.h"

#include <string_view>

namespace folvane::renderer {

void stripe_table_rows(std::string& html) {
    constexpr std::string_view BODY_OPEN = "<tbody>";
    constexpr std::string_view BODY_CLOSE = "</tbody>";
    constexpr std::string_view ROW = "<tr>";
    // An attribute rather than a class: a class rule costs Qt's import more.
    constexpr std::string_view STRIPED_ROW = "<tr bgcolor=\"#f6f8fa\">";
    size_t body = html.find(BODY_OPEN);
    if (body == std::string::npos) return;
    // Built anew once rather than grown in place at every striped row of a long page.
    std::string striped;
    striped.reserve(html.size() + html.size() / 64);
    size_t copied = 0;
    while (body != std::string::npos) {
        const size_t end = html.find(BODY_CLOSE, body);
        const size_t stop = end == std::string::npos ? html.size() : end;
        bool shaded = false;
        for (size_t row = html.find(ROW, body); row != std::string::npos && row < stop;
             row = html.find(ROW, row + ROW.size())) {
            if (shaded) {
                striped.append(html, copied, row - copied).append(STRIPED_ROW);
                copied = row + ROW.size();
            }
            shaded = !shaded;
        }
        body = end == std::string::npos ? std::string::npos : html.find(BODY_OPEN, end);
    }
    striped.append(html, copied);
    html = std::move(striped);
}

}  // namespace folvane::renderer
