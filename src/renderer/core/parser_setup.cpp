#include "parser_setup.h"

#include <cmark-gfm-core-extensions.h>

#include <mutex>
#include <new>

namespace folvane::renderer {

ParserPtr make_parser() {
    // cmark-gfm's own once-only guard is a plain flag: two first parses on two threads would
    // both register the extensions.
    static std::once_flag registered;
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
    // A fresh parser per document: ids and footnote numbering never leak between calls.
    ParserPtr parser(cmark_parser_new(EXTENSION_CONFIGS));
    if (!parser) throw std::bad_alloc();
    for (const char* name : EXTENSIONS) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    return parser;
}

}  // namespace folvane::renderer
