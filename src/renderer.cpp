/*
 * Returns a copy of the text unchanged, ignoring the second argument.
 */
#include "renderer.h"

namespace folvane::renderer {

RenderResult render_markdown(std::string_view md_text, std::string_view) {
    return {std::string(md_text), {}};
}

}  // namespace folvane::renderer
