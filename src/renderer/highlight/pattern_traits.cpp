#include "pattern_traits.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace folvane::highlight {
namespace {

// Skips a character class starting at `i` (at its '['); returns the index past its ']'.
size_t skip_class(const std::string& pattern, size_t i) {
    ++i;
    if (i < pattern.size() && pattern[i] == '^') ++i;
    if (i < pattern.size() && pattern[i] == ']') ++i;
    while (i < pattern.size() && pattern[i] != ']') {
        if (pattern[i] == '\\') {
            i += 2;
        } else if (pattern.compare(i, 2, "[:") == 0) {
            const size_t close = pattern.find(":]", i + 2);
            i = close == std::string::npos ? pattern.size() : close + 2;
        } else {
            ++i;
        }
    }
    return i + 1;
}

// Whether nothing after a pattern's opening needs the match to start where it did, and no
// alternative beside it (at `depth` or outside) could start elsewhere.
bool rest_is_independent(const std::string& pattern, size_t i, int depth) {
    const int outer = depth;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 < pattern.size() &&
                std::string_view("123456789gkGK").find(pattern[i + 1]) != std::string_view::npos) {
                return false;
            }
            i += 2;
            continue;
        }
        if (c == '[') {
            i = skip_class(pattern, i);
            continue;
        }
        if (c == '(') {
            if (pattern.compare(i, 3, "(?(") == 0 || pattern.compare(i, 3, "(?R") == 0 ||
                pattern.compare(i, 3, "(?&") == 0 || pattern.compare(i, 3, "(?P") == 0 ||
                pattern.compare(i, 3, "(?|") == 0 || pattern.compare(i, 3, "(?<") == 0 ||
                (i + 2 < pattern.size() && pattern[i + 1] == '?' &&
                 std::isdigit(static_cast<unsigned char>(pattern[i + 2])))) {
                return false;
            }
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '|' && depth <= outer) {
            return false;
        }
        ++i;
    }
    return true;
}

}  // namespace

StartContext start_context(const std::string& pattern) {
    StartContext context;
    bool after_class_open = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const bool class_open = after_class_open;
        after_class_open = false;
        if (c == '\\' && i + 1 < pattern.size()) {
            switch (pattern[++i]) {
                case 'b':
                case 'B':
                case '<':
                case '>':
                    context.word = true;
                    break;
                case 'A':
                case '`':
                case 'G':
                    context.search_start = true;
                    break;
                default:
                    break;
            }
        } else if (c == '[') {
            after_class_open = true;
            if (pattern.compare(i, 7, "[[:<:]]") == 0 || pattern.compare(i, 7, "[[:>:]]") == 0) {
                context.word = true;
            }
        } else if (c == '^' && !class_open) {
            context.line_start = true;
        } else if (pattern.compare(i, 3, "(?<") == 0) {
            context.lookbehind = true;
        }
    }
    return context;
}

// A pattern that opens with a word made of a start class S and a greedy run of a class C
// holding S, then anything that doesn't depend on where the word began, can't match from
// inside such a word where it failed from the character before: that attempt took the same
// run and tried everything after it at every length. Stating so with a look-behind at the
// front gives the same matches, and saves the search an attempt per character of every
// word (these are the costliest rules of most definitions).
std::string search_pattern(const std::string& pattern) {
    struct WordOpening {
        std::string_view run;    // S then C*, as definitions spell it
        std::string_view start;  // S as a class
    };
    static constexpr std::array OPENINGS = {
        WordOpening{"(?:[[:alpha:]]|_)[[:word:]]*", "[[:alpha:]_]"},
        WordOpening{"[[:alpha:]_][[:word:]]*", "[[:alpha:]_]"},
        WordOpening{"[[:alpha:]_](?:[^[:punct:][:space:]]|[_])*", "[[:alpha:]_]"},
        WordOpening{"[[:alpha:]$_][[:alnum:]$_]*", "[[:alpha:]$_]"},
    };
    size_t i = 0;
    int depth = 0;
    for (;;) {
        for (const WordOpening& opening : OPENINGS) {
            if (pattern.compare(i, opening.run.size(), opening.run) != 0) continue;
            const size_t rest = i + opening.run.size();
            if (rest < pattern.size() &&
                std::string_view("?+{").find(pattern[rest]) != std::string_view::npos) {
                return pattern;
            }
            if (!rest_is_independent(pattern, rest, depth)) return pattern;
            return "(?<!" + std::string(opening.start) + ")" + pattern;
        }
        // Groups opening the pattern: plain or capturing ones only.
        if (pattern.compare(i, 3, "(?:") == 0) {
            i += 3;
        } else if (pattern.compare(i, 1, "(") == 0 && pattern.compare(i, 2, "(?") != 0) {
            i += 1;
        } else {
            return pattern;
        }
        ++depth;
    }
}

namespace {

// Where the group opening at `open` closes, and whether it has alternatives of its own;
// npos when it doesn't close.
std::pair<size_t, bool> group_end(const std::string& pattern, size_t open) {
    int depth = 0;
    bool alternatives = false;
    for (size_t i = open; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '[') {
            i = skip_class(pattern, i);
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return {i, alternatives};
        if (c == '|' && depth == 1) alternatives = true;
        ++i;
    }
    return {std::string::npos, alternatives};
}

// The first punctuation character that `pattern[i, end)`, a sequence without alternatives
// of its own, must match.
char required_in_sequence(const std::string& pattern, size_t i, size_t end) {
    while (i < end) {
        const char c = pattern[i];
        size_t next = i + 1;
        char literal = 0;
        size_t inner = std::string::npos;  // where a group that must match begins
        size_t inner_end = 0;
        if (c == '\\') {
            if (i + 1 >= end) return 0;
            const char escaped = pattern[i + 1];
            // \< \> \` \' are assertions, not characters.
            if (std::ispunct(static_cast<unsigned char>(escaped)) &&
                std::string_view("<>`'").find(escaped) == std::string_view::npos) {
                literal = escaped;
            }
            next = i + 2;
        } else if (c == '[') {
            next = skip_class(pattern, i);
        } else if (c == '(') {
            const auto [close, alternatives] = group_end(pattern, i);
            if (close == std::string::npos || close >= end) return 0;
            next = close + 1;
            if (!alternatives) {
                if (pattern.compare(i, 3, "(?:") == 0 || pattern.compare(i, 3, "(?=") == 0) {
                    inner = i + 3;
                } else if (pattern.compare(i, 2, "(?") != 0) {
                    inner = i + 1;
                }
                inner_end = close;
            }
        } else if (c == ')' || c == '|') {
            return 0;
        } else if (std::string_view(".^$").find(c) == std::string_view::npos &&
                   std::ispunct(static_cast<unsigned char>(c))) {
            literal = c;
        }
        const char quantifier = next < end ? pattern[next] : 0;
        const bool optional = quantifier == '?' || quantifier == '*' ||
                              (quantifier == '{' && next + 1 < end && pattern[next + 1] == '0');
        if (quantifier == '?' || quantifier == '*' || quantifier == '+') {
            ++next;
        } else if (quantifier == '{') {
            const size_t close = pattern.find('}', next);
            if (close == std::string::npos || close >= end) return 0;
            next = close + 1;
        }
        if (next < end && (pattern[next] == '?' || pattern[next] == '+')) ++next;
        if (!optional) {
            if (literal != 0) return literal;
            if (inner != std::string::npos) {
                if (const char found = required_in_sequence(pattern, inner, inner_end)) {
                    return found;
                }
            }
        }
        i = next;
    }
    return 0;
}

}  // namespace

char required_punctuation(const std::string& pattern) {
    // Quoting, comments, flags and control escapes change what the text means; leave them.
    for (const std::string_view unread : {"\\Q", "\\c", "(?#", "(?i", "(?x", "(?s", "(?m", "(?-"}) {
        if (pattern.find(unread) != std::string::npos) return 0;
    }
    const std::string whole = "(" + pattern + ")";
    if (group_end(whole, 0).second) return 0;
    return required_in_sequence(pattern, 0, pattern.size());
}

}  // namespace folvane::highlight
