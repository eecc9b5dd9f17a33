#include "highlight.h"

namespace folvane::highlight {

std::string code_to_html(std::string_view code, std::string_view) { return std::string(code); }

}  // namespace folvane::highlight
