#pragma once

// What the text of a regular expression tells about its matches, for RuleMatcher.

#include <string>

namespace folvane::highlight {

// What of the text before the search start a pattern can see. source-highlight searches
// from the token's end as if the line began there (only not at its beginning), so at that
// one position a match can differ from what a search from further back found there.
struct StartContext {
    bool word = false;          // \b \B \< \>: the character before
    bool line_start = false;    // ^: a line separator before, or the line's beginning
    bool search_start = false;  // \A \` \G: the search start itself
    bool lookbehind = false;    // (?<= (?<! reach further back: never reuse a search
};

// Errs towards finding a context: a false one costs an extra anchored attempt, never a
// different result.
StartContext start_context(const std::string& pattern);

// The pattern to search with in place of `pattern`: the same matches, found faster; or
// `pattern` itself.
std::string search_pattern(const std::string& pattern);

// A punctuation character every match's text (look-aheads included) holds, or 0 when the
// pattern names none for sure: a line without it has no match.
char required_punctuation(const std::string& pattern);

}  // namespace folvane::highlight
