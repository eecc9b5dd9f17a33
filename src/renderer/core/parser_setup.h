#pragma once

// The converter set-up every parse of a document uses: the renderer's and, so that they parse
// exactly as it does, the guards' tests.

#include <cmark-gfm.h>

#include <array>

#include "cmark_handles.h"

namespace folvane::renderer {

// The cmark-gfm extensions we attach. Heading ids, the heading tree, fenced-code
// colouring and the Qt-friendly task-list and strikethrough markup are page
// rewrites of the parsed tree, not extensions.
constexpr std::array<const char*, 5> EXTENSIONS = {"table", "strikethrough", "tasklist", "autolink",
                                                   "tagfilter"};

// UNSAFE keeps raw HTML (READMEs rely on <p align>, <img>, <kbd>, <br>); the
// tagfilter extension still neutralises <script>, <style>, <iframe> and the like.
// VALIDATE_UTF8 replaces broken bytes so the page and the ids are valid UTF-8.
constexpr int EXTENSION_CONFIGS = CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES |
                                  CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_VALIDATE_UTF8;

// A fresh parser with the extensions attached; throws std::bad_alloc when cmark-gfm can't
// make one.
ParserPtr make_parser();

}  // namespace folvane::renderer
