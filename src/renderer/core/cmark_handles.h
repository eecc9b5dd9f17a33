#pragma once

// Owning handles for cmark-gfm's C objects: each is wrapped the moment it is created.

#include <cmark-gfm.h>

#include <memory>

namespace folvane::renderer {

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};
struct CmarkStringDeleter {
    void operator()(char* text) const { cmark_get_default_mem_allocator()->free(text); }
};
using ParserPtr = std::unique_ptr<cmark_parser, ParserDeleter>;
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;
using IterPtr = std::unique_ptr<cmark_iter, IterDeleter>;
using CmarkString = std::unique_ptr<char, CmarkStringDeleter>;

}  // namespace folvane::renderer
