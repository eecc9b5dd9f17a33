#pragma once

// What the tests of the guards share: parsing and bounding a text with the renderer's own
// converter set-up, and the shapes they are fed.

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hostile_corpus.h"
#include "parser_setup.h"
#include "render_guards.h"

namespace folvane::test {

namespace corpus = hostile_corpus;

struct Parsed {
    renderer::ParserPtr parser;
    renderer::NodePtr document;
    bool bounded = false;

    std::string html() const {
        char* rendered = cmark_render_html(document.get(), renderer::EXTENSION_CONFIGS,
                                           cmark_parser_get_syntax_extensions(parser.get()));
        std::string text = rendered;
        cmark_get_default_mem_allocator()->free(rendered);
        return text;
    }
};

inline Parsed parse(std::string_view md) {
    Parsed parsed;
    parsed.parser = renderer::make_parser();
    cmark_parser_feed(parsed.parser.get(), md.data(), md.size());
    parsed.document.reset(cmark_parser_finish(parsed.parser.get()));
    return parsed;
}

inline Parsed parse_and_bound(std::string_view md) {
    const size_t parsed_size = renderer::parse_limit(md);
    Parsed parsed = parse(md.substr(0, parsed_size));
    parsed.bounded = renderer::bound_page(parsed.document.get(), md, parsed_size);
    return parsed;
}

// The body as the renderer converts it: the text defused, the page bounded.
inline std::string guarded_html(std::string_view md) {
    const std::optional<std::string> defused = renderer::defuse_input(md);
    return parse_and_bound(defused ? *defused : md).html();
}

// Long texts compare by their first difference, so a failure stays readable.
inline ::testing::AssertionResult same_text(std::string_view actual, std::string_view expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const size_t at = static_cast<size_t>(
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
        actual.begin());
    const size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
           << at << ":\n  actual:   ..." << actual.substr(from, 80) << "\n  expected: ..."
           << expected.substr(from, 80);
}

// A table of `columns` columns: its header, then `rows` rows.
inline std::string table(size_t columns, size_t rows) {
    std::string text = corpus::table_wide_header(columns);
    for (size_t row = 0; row < rows; ++row) text += corpus::repeat("| c ", columns) + "|\n";
    return text;
}

}  // namespace folvane::test
