// Any bytes must render to a page: no crash, no sanitizer finding, no hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = folvane::renderer::render_markdown(text);
    if (result.html.empty()) __builtin_trap();  // the page wrapper is always there
    return 0;
}
