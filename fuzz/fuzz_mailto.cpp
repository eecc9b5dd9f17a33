// Any description and diagnostics give a well-formed mailto: URL whose body, once decoded, holds
// the description (trimmed, or the placeholder) and every diagnostic byte for byte.
// The input is the description, then optionally a NUL and one diagnostic value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bug_report.h"

namespace {

constexpr std::string_view BODY_HEAD = "Describe the bug (what happened, steps to reproduce):\n\n";
constexpr std::string_view DIAGNOSTICS_HEAD = "\n\n--- Diagnostics (please keep) ---";
constexpr std::string_view PLACEHOLDER = "(no description provided)";

bool is_unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case escapes are legal but not what we emit
}

// Decodes a query value that may hold only unreserved characters and %XX escapes.
std::optional<std::string> strict_percent_decode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_unreserved(text[i])) {
            decoded += text[i];
            continue;
        }
        if (text[i] != '%' || text.size() - i < 3) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace bug_report = folvane::bug_report;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const std::string_view description = input.substr(0, split);
    std::vector<std::pair<std::string, std::string>> diagnostics;
    if (split != std::string_view::npos) {
        diagnostics.emplace_back("Document", std::string(input.substr(split + 1)));
    }

    const std::string url = bug_report::build_mailto(description, diagnostics);
    const std::string head = "mailto:" + std::string(bug_report::SUPPORT_EMAIL) + "?subject=";
    if (!std::string_view(url).starts_with(head)) __builtin_trap();
    const std::string_view query = std::string_view(url).substr(head.size());
    const auto separator = query.find("&body=");
    if (separator == std::string_view::npos) __builtin_trap();
    const auto subject = strict_percent_decode(query.substr(0, separator));
    const auto body = strict_percent_decode(query.substr(separator + 6));
    if (!subject || *subject != bug_report::SUBJECT || !body) __builtin_trap();

    std::string tail(DIAGNOSTICS_HEAD);
    for (const auto& [key, value] : diagnostics) tail += '\n' + key + ": " + value;
    const std::string_view text = *body;
    if (!text.starts_with(BODY_HEAD) || !text.ends_with(tail) ||
        text.size() < BODY_HEAD.size() + tail.size()) {
        __builtin_trap();
    }
    const std::string_view shown =
        text.substr(BODY_HEAD.size(), text.size() - BODY_HEAD.size() - tail.size());

    // Trimming only removes white space at the ends: what is left is a piece of the description.
    bool only_spaces = true;
    for (const char c : description) only_spaces = only_spaces && is_ascii_space(c);
    if (only_spaces) {
        if (shown != PLACEHOLDER) __builtin_trap();
    } else if (shown != PLACEHOLDER) {
        if (shown.empty() || description.find(shown) == std::string_view::npos ||
            is_ascii_space(shown.front()) || is_ascii_space(shown.back())) {
            __builtin_trap();
        }
    }
    const bool untrimmable = !description.empty() &&
                             static_cast<unsigned char>(description.front()) > 0x20 &&
                             static_cast<unsigned char>(description.front()) < 0x80 &&
                             static_cast<unsigned char>(description.back()) > 0x20 &&
                             static_cast<unsigned char>(description.back()) < 0x80;
    if (untrimmable && shown != description) __builtin_trap();
    return 0;
}
