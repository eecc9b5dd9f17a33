// Any description and diagnostics give a URL made only of unreserved ASCII and
// percent escapes after the fixed prefix.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bug_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const std::string_view description = input.substr(0, split);
    std::vector<std::pair<std::string, std::string>> diagnostics;
    if (split != std::string_view::npos) {
        diagnostics.emplace_back("Document", std::string(input.substr(split + 1)));
    }

    const std::string url = folvane::bug_report::build_mailto(description, diagnostics);
    const std::string prefix =
        "mailto:" + std::string(folvane::bug_report::SUPPORT_EMAIL) + "?subject=";
    if (url.compare(0, prefix.size(), prefix) != 0) __builtin_trap();
    for (size_t i = prefix.size(); i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '%' || c == '=' || c == '&';
        if (!unreserved) __builtin_trap();
    }
    return 0;
}
