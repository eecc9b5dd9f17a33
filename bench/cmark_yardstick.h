/*
 * Parses the text with a fresh cmark-gfm parser, renders the tree to HTML and copies that into a
 * std::string, so that all cmark allocated for the call is freed before it returns.
 */
#pragma once

// cmark-gfm with the renderer's extensions and options, and nothing of ours on top: the
// yardstick render_markdown is measured against.

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <string>
#include <string_view>

namespace bench {

inline std::string plain_cmark_html(std::string_view markdown) {
    constexpr int OPTIONS = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES |
                            CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_VALIDATE_UTF8;
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(OPTIONS);
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink", "tagfilter"}) {
        // A name that isn't registered is skipped, not reported.
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser, extension);
        }
    }
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    // The extension list belongs to the parser, so the parser has to outlive the rendering;
    // tagfilter does its work here, on the raw HTML that CMARK_OPT_UNSAFE lets through.
    char* html = cmark_render_html(document, OPTIONS, cmark_parser_get_syntax_extensions(parser));
    std::string result = html != nullptr ? html : "";
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return result;
}

}  // namespace bench
