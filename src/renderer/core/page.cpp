#include "page.h"

#include <fstream>
#include <iterator>

#include "assets.h"
#include "utf8_text.h"

namespace folvane::renderer {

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

std::string build_page(std::string_view css, std::string_view body,
                       void (*append_body)(std::string&, std::string_view)) {
    constexpr std::string_view HEAD =
        "<html>\n<head>\n<meta charset=\"utf-8\">\n<style type=\"text/css\">\n";
    constexpr std::string_view MIDDLE = "\n</style>\n</head>\n<body>\n";
    constexpr std::string_view TAIL = "\n</body>\n</html>";
    std::string page;
    // Room for what a writer may add, so that the page is never moved as it grows.
    const size_t slack = append_body != nullptr ? body.size() / 64 : 0;
    page.reserve(HEAD.size() + css.size() + MIDDLE.size() + body.size() + slack + TAIL.size());
    page += HEAD;
    page += css;
    page += MIDDLE;
    if (append_body != nullptr) {
        append_body(page, body);
    } else {
        page += body;
    }
    page += TAIL;
    return page;
}

}  // namespace folvane::renderer
