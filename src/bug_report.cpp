/*
 * Turns a user's description and a list of key/value diagnostics into a bug report, either as
 * plain text or as a percent-encoded mailto: URL. Both forms take their text from build_body,
 * which trims the description and puts a placeholder in for a blank one. Trimming decodes UTF-8
 * from each end, so it removes whole characters and not single bytes. The functions share no
 * mutable state and can be called in any order. fuzz_mailto.cpp repeats the body's fixed strings,
 * so a change of wording has to be made in both places.
 */
#include "bug_report.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace folvane::bug_report {

namespace {

// Unicode's White_Space property: what a user sees as blank, including the no-break and
// ideographic spaces that pasted text often carries.
bool is_white_space(std::uint32_t code_point) {
    return (code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x20 || code_point == 0x85 ||
           code_point == 0xA0 || code_point == 0x1680 ||
           (code_point >= 0x2000 && code_point <= 0x200A) || code_point == 0x2028 ||
           code_point == 0x2029 || code_point == 0x202F || code_point == 0x205F ||
           code_point == 0x3000;
}

// The code point of a well-formed UTF-8 sequence of exactly `sequence.size()` bytes; bytes that
// are not UTF-8 are no white space and so stop the trimming.
std::optional<std::uint32_t> decode(std::string_view sequence) {
    // Callers pass at least one byte, since front() on an empty view is undefined.
    const auto lead = static_cast<unsigned char>(sequence.front());
    std::size_t length = 1;
    std::uint32_t code_point = lead;
    if (lead >= 0x80) {
        if ((lead & 0xE0U) == 0xC0U) {
            length = 2;
            code_point = lead & 0x1FU;
        } else if ((lead & 0xF0U) == 0xE0U) {
            length = 3;
            code_point = lead & 0x0FU;
        } else {
            return std::nullopt;  // no white space needs four bytes
        }
    }
    // Refuses a character cut off by the end of the text, and a slice from the backward scan that
    // holds more bytes than its lead claims.
    if (sequence.size() != length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto continuation = static_cast<unsigned char>(sequence[i]);
        if ((continuation & 0xC0U) != 0x80U) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E3 80 80 starts as 3, becomes 0xC0, then 0x3000,
        // the ideographic space.
        code_point = (code_point << 6U) | (continuation & 0x3FU);
    }
    return code_point;
}

bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// How many bytes the sequence starting with `lead` claims; a stray byte stands alone.
std::size_t sequence_length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if ((byte & 0xE0U) == 0xC0U) {
        return 2;
    }
    if ((byte & 0xF0U) == 0xE0U) {
        return 3;
    }
    if ((byte & 0xF8U) == 0xF0U) {
        return 4;
    }
    return 1;
}

// Steps by what each lead byte claims rather than by runs of continuation bytes, so that stray
// continuation bytes after a space don't hide the space.
std::size_t leading_space_length(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        // The clamp keeps the step inside the text; a lead claiming three bytes with two left
        // yields a short slice, which decode rejects.
        const std::size_t length = std::min(sequence_length(text[start]), text.size() - start);
        const auto code_point = decode(text.substr(start, length));
        if (!code_point || !is_white_space(*code_point)) {
            break;
        }
        start += length;
    }
    return start;
}

std::size_t trailing_space_start(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;
        // Backs up to the lead byte, taking in four bytes at most, so a long run of continuation
        // bytes can't make each step scan far.
        while (start > 0 && end - start < 4 && is_continuation(text[start])) {
            --start;
        }
        const auto code_point = decode(text.substr(start, end - start));
        if (!code_point || !is_white_space(*code_point)) {
            break;
        }
        end = start;
    }
    return end;
}

// The result is a view into the caller's buffer and must not outlive it. Text that is all white
// space is emptied by the first step, leaving the second nothing to scan.
std::string_view trim(std::string_view text) {
    text.remove_prefix(leading_space_length(text));
    return text.substr(0, trailing_space_start(text));
}

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

std::string percent_encode(std::string_view text) {
    static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // Without the cast, a byte from 0x80 up could be negative where char is signed and index
        // outside HEX_DIGITS. Byte 0xE3 gives %E3.
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += HEX_DIGITS[byte >> 4U];
            encoded += HEX_DIGITS[byte & 0x0FU];
        }
    }
    return encoded;
}

}  // namespace

std::string build_body(std::string_view description,
                       const std::vector<std::pair<std::string, std::string>>& diagnostics) {
    const std::string_view trimmed = trim(description);
    std::string body = "Describe the bug (what happened, steps to reproduce):\n\n";
    // A description of nothing but white space counts as missing too.
    body += trimmed.empty() ? std::string_view("(no description provided)") : trimmed;
    body += "\n\n--- Diagnostics (please keep) ---";
    for (const auto& [key, value] : diagnostics) {
        body += '\n';
        body += key;
        body += ": ";
        body += value;
    }
    return body;
}

std::string build_plain_report(
    std::string_view description,
    const std::vector<std::pair<std::string, std::string>>& diagnostics) {
    std::string report = "To: ";
    report += SUPPORT_EMAIL;
    report += "\nSubject: ";
    report += SUBJECT;
    report += "\n\n";
    report += build_body(description, diagnostics);
    report += '\n';
    return report;
}

std::string build_mailto(std::string_view description,
                         const std::vector<std::pair<std::string, std::string>>& diagnostics) {
    std::string url = "mailto:";
    url += SUPPORT_EMAIL;
    url += "?subject=";
    url += percent_encode(SUBJECT);
    url += "&body=";
    // Encoding comes after the body is complete, so an & in a description becomes %26 and can't
    // start another URL field, and line feeds become %0A.
    url += percent_encode(build_body(description, diagnostics));
    return url;
}

std::string platform_description(std::string_view product, std::string_view kernel_type,
                                 std::string_view kernel_version) {
    std::string text(product);
    text += " (";
    text += kernel_type;
    text += ' ';
    text += kernel_version;
    text += ')';
    return text;
}

std::string toolchain_description() {
#if defined(__clang__)
    // Clang is tested first because it defines __GNUC__ as well.
    std::string text = "Clang " __clang_version__;
    while (!text.empty() && text.back() == ' ') text.pop_back();
#elif defined(__GNUC__)
    std::string text = "GCC " __VERSION__;
#elif defined(_MSC_VER)
    std::string text = "MSVC " + std::to_string(_MSC_FULL_VER);
#else
    std::string text = "unknown compiler";
#endif
#if defined(_LIBCPP_VERSION)
    // Chosen apart from the compiler, as Clang can build against either libc++ or libstdc++.
    text += ", libc++ " + std::to_string(_LIBCPP_VERSION);
#elif defined(__GLIBCXX__)
    text += ", libstdc++ " + std::to_string(__GLIBCXX__);
#elif defined(_MSVC_STL_VERSION)
    text += ", MSVC STL " + std::to_string(_MSVC_STL_VERSION);
#endif
#if defined(_MSVC_LANG)
    // MSVC leaves __cplusplus at 199711 unless told otherwise, so its own macro gives the real
    // level.
    text += ", C++ " + std::to_string(_MSVC_LANG);
#else
    text += ", C++ " + std::to_string(__cplusplus);
#endif
    return text;
}

}  // namespace folvane::bug_report
