#include "shell_session.h"

#include <cstdint>

namespace folvane::highlight {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Letters of any script count as word characters; every byte of a multi-byte character does.
bool is_word(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 'A' && byte <= 'Z') || byte == '_';
}

bool is_greek(char32_t code) {
    if (code >= 0x1f00 && code <= 0x1fff) return true;  // Greek Extended
    if (code < 0x370 || code > 0x3ff) return false;
    // The Coptic letters and the few common signs that share the Greek block.
    if (code >= 0x3e2 && code <= 0x3ef) return false;
    return code != 0x374 && code != 0x37e && code != 0x385 && code != 0x387;
}

// The byte length of the prompt sign at `pos`, or 0.
size_t sign_length(std::string_view line, size_t pos) {
    if (pos >= line.size()) return 0;
    switch (line[pos]) {
        case '$':
        case '#':
        case '%':
        case '>':
            return 1;
        default:
            break;
    }
    const std::string_view rest = line.substr(pos);
    if (rest.starts_with("\xe2\x9d\xaf") || rest.starts_with("\xe2\x9e\x9c")) return 3;  // ❯ ➜
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
    const auto continues = [&](size_t i) { return i < rest.size() && (byte(i) & 0xc0) == 0x80; };
    if ((byte(0) & 0xe0) == 0xc0 && continues(1)) {
        return is_greek(static_cast<char32_t>((byte(0) & 0x1f) << 6 | (byte(1) & 0x3f))) ? 2 : 0;
    }
    if ((byte(0) & 0xf0) == 0xe0 && continues(1) && continues(2)) {
        const auto code = static_cast<char32_t>((byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 |
                                                (byte(2) & 0x3f));
        return is_greek(code) ? 3 : 0;
    }
    return 0;
}

size_t skip_blanks(std::string_view line, size_t pos) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    return pos;
}

size_t word_end(std::string_view line, size_t pos) {
    while (pos < line.size() && !is_blank(line[pos])) ++pos;
    return pos;
}

// One attempt of the grammar: the prefix ends at `pos`; blanks, a sign and a blank must follow.
// `after_prefix` is false for a line without prefix, whose sign must open the line.
std::optional<PromptLine> prompt_at(std::string_view line, size_t pos, bool after_prefix = true) {
    const size_t sign = after_prefix ? skip_blanks(line, pos) : pos;
    const size_t length = sign_length(line, sign);
    if (length == 0 || sign + length >= line.size() || !is_blank(line[sign + length])) {
        return std::nullopt;
    }
    return PromptLine{sign + length, skip_blanks(line, sign + length)};
}

// The prefix forms, tried in the grammar's order, each with its own search order of where the
// prefix ends: a lazy form takes the first end that leads on to a prompt, a greedy one the last.

// `sh\S*?`: a shell's own prompt such as `sh-5.2`.
std::optional<PromptLine> shell_name_prefix(std::string_view line, size_t start) {
    if (!line.substr(start).starts_with("sh")) return std::nullopt;
    const size_t end = word_end(line, start + 2);
    for (size_t pos = start + 2; pos <= end; ++pos) {
        if (auto prompt = prompt_at(line, pos)) return prompt;
    }
    return std::nullopt;
}

// `\w+\S+[@:]\S+(?:\s+\S+)?`: `user@host:~`, optionally followed by one more word.
std::optional<PromptLine> user_host_prefix(std::string_view line, size_t start) {
    if (start >= line.size() || !is_word(line[start])) return std::nullopt;
    const size_t end = word_end(line, start);
    // The earliest separator allows the most prefix ends; the greedy search wants the last one.
    size_t separator = start + 2;
    while (separator + 1 < end && line[separator] != '@' && line[separator] != ':') ++separator;
    if (separator + 1 >= end) return std::nullopt;
    if (end < line.size()) {
        const size_t second = skip_blanks(line, end);
        for (size_t pos = word_end(line, second); pos > second; --pos) {
            if (auto prompt = prompt_at(line, pos)) return prompt;
        }
    }
    for (size_t pos = end; pos >= separator + 2; --pos) {
        if (auto prompt = prompt_at(line, pos)) return prompt;
    }
    return std::nullopt;
}

// `\[\S+?[@:][^\n]+?\].*?`: `[user@host dir]` and whatever follows it up to the sign.
std::optional<PromptLine> bracketed_prefix(std::string_view line, size_t start) {
    if (start >= line.size() || line[start] != '[') return std::nullopt;
    const size_t end = word_end(line, start + 1);
    size_t separator = start + 2;
    while (separator < end && line[separator] != '@' && line[separator] != ':') ++separator;
    if (separator >= end) return std::nullopt;
    const size_t bracket = line.find(']', separator + 2);
    if (bracket == std::string_view::npos) return std::nullopt;
    for (size_t pos = bracket + 1; pos <= line.size(); ++pos) {
        // Every end inside a run of blanks leads to the same sign: try the run once.
        const size_t next = skip_blanks(line, pos);
        if (auto prompt = prompt_at(line, next)) return prompt;
        pos = next;
    }
    return std::nullopt;
}

std::optional<PromptLine> prefixed_prompt(std::string_view line, size_t start) {
    if (auto prompt = shell_name_prefix(line, start)) return prompt;
    if (auto prompt = user_host_prefix(line, start)) return prompt;
    return bracketed_prefix(line, start);
}

}  // namespace

std::optional<PromptLine> find_prompt(std::string_view line) {
    line = line.substr(0, MAX_PROMPT_LENGTH);
    // `(\S+)` of a virtual environment may come first; the greedy search tries its last `)` first.
    if (line.starts_with('(')) {
        const size_t end = word_end(line, 0);
        for (size_t close = end; close-- > 2;) {
            if (line[close] != ')') continue;
            if (auto prompt = prefixed_prompt(line, skip_blanks(line, close + 1))) return prompt;
        }
    }
    if (auto prompt = prefixed_prompt(line, 0)) return prompt;
    return prompt_at(line, 0, false);
}

}  // namespace folvane::highlight
