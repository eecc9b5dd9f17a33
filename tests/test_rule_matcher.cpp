// The rule matcher must give exactly the runs source-highlight's own SourceHighlighter gives
// for the same definition and lines: pages are meant to stay byte for byte the same.
#include <gtest/gtest.h>
#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/regexhighlightrule.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pattern_traits.h"
#include "rule_matcher.h"

// source-highlight's definition parser loses a few small objects for some sequences of
// loads (ASan's leak check finds them inside langdef_parse); only those are let pass.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its name, hence the C linkage. The pattern is compared
    // with the frames of a leak's allocation stack, so a leak that did not pass through that
    // function is still reported.
    return "leak:langdef_parse\n";
}

namespace {

using folvane::highlight::required_punctuation;
using folvane::highlight::RuleMatcher;
using folvane::highlight::search_pattern;
using folvane::highlight::start_context;

// Every element gets a label of its own, so a run given to the wrong element shows; names
// not listed share the default, as the viewer's unthemed elements do.
constexpr std::array<std::string_view, 24> LABELLED = {
    "normal",    "keyword", "type",     "string",      "comment",  "number",
    "function",  "symbol",  "preproc",  "specialchar", "variable", "usertype",
    "classname", "regexp",  "label",    "cbracket",    "todo",     "url",
    "value",     "key",     "property", "selector",    "newfile",  "oldfile",
};

// The returned view points into LABELLED, which lives as long as the program, and not into the
// argument. An unlisted name gives the empty label, the same one library_runs gives its default
// formatter.
std::string_view label_of(const std::string& element) {
    for (const std::string_view name : LABELLED) {
        if (element == name) return name;
    }
    return {};
}

// One stretch of text with one label. Both sides of the comparison are turned into lists of these,
// and equality covers label and text.
struct Run {
    std::string label;
    std::string text;
    bool operator==(const Run&) const = default;
};

// GoogleTest uses this operator to print a run when a comparison fails. It has to stay in the
// namespace of Run to be found.
std::ostream& operator<<(std::ostream& out, const Run& run) {
    return out << '[' << run.label << ": \"" << run.text << "\"]";
}

// Several recorders share one list, one for each label, so the runs stand in the order they were
// produced whichever formatter received them. The list is held by reference and must outlive them
// all.
class Recorder final : public srchilite::Formatter {
public:
    Recorder(std::vector<Run>& runs, std::string_view label) : runs_(runs), label_(label) {}
    // source-highlight also flushes an empty buffer at each line's end, which shows nothing.
    void format(const std::string& text, const srchilite::FormatterParams*) override {
        if (!text.empty()) runs_.push_back({label_, text});
    }

private:
    std::vector<Run>& runs_;
    std::string label_;
};

// A newline at the end yields one more, empty line: "a\nb\n" gives a, b and an empty one, and
// empty text gives a single empty line. The views point into the caller's text.
std::vector<std::string_view> lines_of(std::string_view code) {
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        // find returns npos on the last line, which is larger than any size, so the minimum turns
        // it into the end of the text. That is also the one condition that ends the loop.
        const size_t end = std::min(code.find('\n', start), code.size());
        lines.push_back(code.substr(start, end - start));
        if (end == code.size()) return lines;
        start = end + 1;
    }
}

// Pushed after each line by both sides, so a run that slips over a line boundary shows even when
// the joined text is the same.
const Run LINE_END{"", "\n"};

// Produces the expected runs with the library's own highlighter. A new one is made for each text,
// so it begins in the main state, and it then keeps its state from line to line, as a comment over
// several lines needs.
std::vector<Run> library_runs(const srchilite::HighlightStatePtr& main, std::string_view code) {
    std::vector<Run> runs;
    srchilite::FormatterManager formatters(srchilite::FormatterPtr(new Recorder(runs, {})));
    for (const std::string_view name : LABELLED) {
        formatters.addFormatter(std::string(name),
                                srchilite::FormatterPtr(new Recorder(runs, name)));
    }
    srchilite::SourceHighlighter highlighter(main);
    // Handed over as a bare pointer, so the manager must outlive the highlighter; being declared
    // earlier, it is destroyed later.
    highlighter.setFormatterManager(&formatters);
    // With this on, the library joins neighbouring pieces of the same element before it formats
    // them, so the matcher has to deliver joined runs as well.
    highlighter.setOptimize(true);
    for (const std::string_view line : lines_of(code)) {
        highlighter.highlightParagraph(std::string(line));
        runs.push_back(LINE_END);
    }
    return runs;
}

std::vector<Run> matcher_runs(RuleMatcher& matcher, std::string_view code) {
    std::vector<Run> runs;
    // Copies both views into strings, so the recorded runs do not depend on how long the matcher's
    // text stays valid.
    const RuleMatcher::Sink sink = [&runs](std::string_view text, std::string_view label) {
        runs.push_back({std::string(label), std::string(text)});
    };
    // Called before the first line to match the new highlighter in library_runs: neither side may
    // begin in a state left by another text.
    matcher.start_afresh();
    for (const std::string_view line : lines_of(code)) {
        matcher.colour_line(line, sink);
        runs.push_back(LINE_END);
    }
    return runs;
}

struct Definitions {
    srchilite::RegexRuleFactory factory;
    // Takes the address of factory, so factory must be declared first; it is then also destroyed
    // last.
    srchilite::LangDefManager manager{&factory};

    srchilite::HighlightStatePtr load(const std::string& file) {
        const std::filesystem::path own =
            std::filesystem::path(FOLVANE_TEST_FIXTURES) / ".." / ".." / "assets" / "highlight";
        // A definition in the project's own folder wins over one of the same name that comes with
        // the library. A file found in neither place is looked for in the library's folder.
        const std::string dir = std::filesystem::exists(own / file)
                                    ? own.string()
                                    : srchilite::Settings::retrieveDataDir();
        return manager.getHighlightState(dir, file);
    }
};

void expect_same_runs(Definitions& definitions, const std::string& file, std::string_view code) {
    const srchilite::HighlightStatePtr main = definitions.load(file);
    // The matcher is built from the same state object the library runs on, so a difference can
    // only come from how the rules are applied, not from how the definition was read.
    const std::unique_ptr<RuleMatcher> matcher = RuleMatcher::build(main, label_of);
    ASSERT_NE(matcher, nullptr) << file;
    const std::vector<Run> expected = library_runs(main, code);
    const std::vector<Run> actual = matcher_runs(*matcher, code);
    // The sizes must agree before the loop below indexes both lists. A failed ASSERT leaves just
    // this function, so the caller goes on with its next row or seed.
    ASSERT_EQ(actual.size(), expected.size()) << file << " on:\n" << code;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(actual[i], expected[i]) << file << ", run " << i << " of:\n" << code;
    }
}

// A row names a definition file and the text to run through it; newlines in the text separate the
// lines.
struct Case {
    const char* name;
    const char* definition;
    const char* code;
};

// Each row hits one way a kept match could go stale or a state could go astray.
constexpr Case CASES[] = {
    // A token ending inside a word: a search from there sees no word before it.
    {"word_boundary_after_a_token", "cpp.lang", "x = 1if + 0x1Fu; a.if b_if(c)if\n1else"},
    {"word_opening_after_a_token", "javascript.lang", "a$b/c 1abc(d) x.y/2/z $q/=3"},
    {"word_opening_inside_a_string", "cpp.lang", "f(\"g(h\") + k(1)_m (n)o(p)"},
    {"line_start_rules_later_in_the_line", "cpp.lang", "#include <a>\n  #define B 1\nx # y\n#"},
    {"comment_carried_over_lines", "c.lang", "/* one\n two */ int x; /* three */ y\n*/ z"},
    {"unterminated_string_and_escapes", "python.lang", "'a\\'b' \"c\nd\" '''e\nf''' g"},
    {"shell_words_and_expansions", "sh.lang",
     "for f in $(ls *.md); do echo \"${f%.md}\" >&2; done"},
    {"back_reference_state", "rust.lang", "let s = r#\"raw \"# still\"#; br##\"x\"#\"##; r\"y\""},
    {"nested_back_reference_state", "lua.lang", "--[==[ a ]=] --[==[ b ]==] c ]==] x = 1\n--[[d]]"},
    {"markup_states", "html.lang", "<a href=\"x\">t</a><!-- c --> &amp; <b\nclass='y'>"},
    {"regular_expression_literals", "perl.lang", "$x =~ s/a\\/b/c/g; # note\nq{a{b}c} . \"$h{k}\""},
    {"blank_and_empty_lines", "java.lang", "\n   \n\t\n  int  \t x ;  "},
    {"own_definition", "yaml.lang", "key: \"v\" # c\n- [a, {b: 1}]\n  ? x\n"},
};

TEST(RuleMatcher, GivesSourceHighlightsRunsOnTheCases) {
    Definitions definitions;
    for (const Case& row : CASES) {
        SCOPED_TRACE(row.name);
        expect_same_runs(definitions, row.definition, row.code);
    }
}

// Lines drawn from fragments that open and close most definitions' states, in every order a
// fixed seed gives: what no hand-written case thinks of.
std::string mixed_lines(uint32_t seed) {
    static constexpr std::array<std::string_view, 44> FRAGMENTS = {
        "if", "else", "int",  "x1",    "_y",  "$z", "foo(", "bar (", ")",    "{",     "}",
        "[",  "]",    "0x1F", "3.5e2", "42",  " ",  "  ",   "\t",    "\"",   "'",     "`",
        "\\", "//",   "/*",   "*/",    "#",   "--", "--[[", "]]",    "<!--", "-->",   "<",
        ">",  "=",    "/",    "r#\"",  "\"#", ";",  "é",    "@",     ":",    "<<EOF", "- ",
    };
    std::string code;
    // A linear congruential generator that relies on unsigned wrap-around at 32 bits. The low 8
    // bits are dropped because they repeat after short periods. Seed 1 gives the state
    // 1,015,568,748 and thus 3,967,065; modulo 14 that puts 11 fragments on the first line.
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1'664'525U + 1'013'904'223U;
        return state >> 8;
    };
    for (int line = 0; line < 60; ++line) {
        // Between 0 and 13 fragments, so empty lines occur too. Every line ends in a newline, and
        // lines_of therefore sees a 61st, empty one.
        const uint32_t count = next() % 14;
        for (uint32_t i = 0; i < count; ++i) code += FRAGMENTS[next() % FRAGMENTS.size()];
        code += '\n';
    }
    return code;
}

TEST(RuleMatcher, GivesSourceHighlightsRunsOnMixedLinesInEveryLanguage) {
    Definitions definitions;
    constexpr std::array<const char*, 26> FILES = {
        "c.lang",          "cpp.lang",  "csharp.lang",   "css.lang",        "desktop.lang",
        "diff.lang",       "go.lang",   "html.lang",     "java.lang",       "javascript.lang",
        "json.lang",       "lua.lang",  "makefile.lang", "perl.lang",       "php.lang",
        "python.lang",     "ruby.lang", "rust.lang",     "sh.lang",         "sql.lang",
        "xml.lang",        "zsh.lang",  "toml.lang",     "typescript.lang", "yaml.lang",
        "dockerfile.lang",
    };
    for (const char* file : FILES) {
        // The text depends on the seed alone, so all 26 languages get the same four texts, which
        // makes 104 comparisons. The trace names file and seed, enough to repeat a failure.
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(file) + " seed " + std::to_string(seed));
            expect_same_runs(definitions, file, mixed_lines(seed));
        }
    }
}

// What the matcher may skip rests on these readings of a pattern; each row is a way to misread.
TEST(PatternTraits, RequiredPunctuation) {
    struct Row {
        const char* name;
        const char* pattern;
        char required;
    };
    // A character counts when no match can do without it, and 0 stands for none. In the row with
    // alternatives, either form of the number may match, so that group proves nothing, but the
    // slash after it is needed both times.
    constexpr Row ROWS[] = {
        {"escaped_literal", "\\\"", '"'},
        {"optional_group_skipped", "(?:/)?>", '>'},
        {"group_with_alternatives_skipped", "(0x[0-9]+|[0-9]+)(\\s*)(/(?![*/]))", '/'},
        {"look_ahead_counts", "x(?=[[:blank:]]*\\()", '('},
        {"optional_character", "-?[0-9]+", 0},
        {"alternatives_at_the_top", "a|/", 0},
        {"look_behind_may_lie_before", "(?<=/)x", 0},
        {"assertions_are_no_characters", "\\<if\\>", 0},
        {"flags_left_alone", "(?x) a ; # b", 0},
        {"class_is_no_literal", "[;]", 0},
    };
    for (const Row& row : ROWS) {
        EXPECT_EQ(required_punctuation(row.pattern), row.required) << row.name;
    }
}

TEST(PatternTraits, WordOpeningsGetALookBehindOnlyWhereNothingElseCanStart) {
    struct Row {
        const char* name;
        const char* pattern;
        bool rewritten;
    };
    // Rows marked false are patterns whose match may begin inside a word. For the back reference,
    // "ab=b" matches from the b, as b=b; a look-behind that forbids a word character in front
    // would lose it. For the other opening, "_a(" matches from the a, right after an underscore.
    constexpr Row ROWS[] = {
        {"function_call", "(?:(?:[[:alpha:]]|_)[[:word:]]*(?=[[:blank:]]*\\())", true},
        {"capturing_opening", "([[:alpha:]$_][[:alnum:]$_]*\\s*)(/=?(?![*/]))", true},
        {"alternative_beside_the_word", "[[:alpha:]_][[:word:]]*\\(|x", false},
        {"alternative_around_the_word", "(?:[[:alpha:]_][[:word:]]*|x)\\(", false},
        {"lazy_run", "[[:alpha:]_][[:word:]]*?x", false},
        {"back_reference", "([[:alpha:]_][[:word:]]*)=\\1", false},
        {"other_opening", "[[:alnum:]][[:word:]]*\\(", false},
    };
    for (const Row& row : ROWS) {
        const std::string searched = search_pattern(row.pattern);
        EXPECT_EQ(searched != row.pattern, row.rewritten) << row.name << ": " << searched;
        if (row.rewritten) {
            // A rewritten pattern must still end with the original, so text may be put in front of
            // it but nothing inside it changes.
            EXPECT_TRUE(searched.ends_with(row.pattern)) << row.name;
        }
    }
}

TEST(PatternTraits, StartContext) {
    EXPECT_TRUE(start_context("\\<if\\>").word);
    EXPECT_TRUE(start_context("^#").line_start);
    // Inside a class the caret means negation and ties the pattern to no line start.
    EXPECT_FALSE(start_context("[^#]").line_start);
    EXPECT_TRUE(start_context("\\[^#]").line_start);  // an anchor after a literal bracket
    EXPECT_TRUE(start_context("\\Gx").search_start);
    EXPECT_TRUE(start_context("(?<=a)b").lookbehind);
    // A string pattern with a negated class and no assertion: none of the four flags may be set,
    // as its match does not depend on what stands before it.
    const auto none = start_context("\"[^\"]*\"");
    EXPECT_FALSE(none.word || none.line_start || none.search_start || none.lookbehind);
}

// source-highlight loops for ever on a rule that matches nothing and stays in its state.
TEST(RuleMatcher, RulesThatNeverConsumeTextEndTheLineWithAnError) {
    // Built by hand with a single rule and no next state, so there is no other rule that could
    // move the matcher on.
    auto main = srchilite::HighlightStatePtr(new srchilite::HighlightState);
    main->addRule(srchilite::HighlightRulePtr(new srchilite::RegexHighlightRule("keyword", "x*")));
    const std::unique_ptr<RuleMatcher> matcher = RuleMatcher::build(main, label_of);
    ASSERT_NE(matcher, nullptr);
    // On "abc" the pattern x* matches the empty text at position 0, which changes neither position
    // nor state. The call must end with an exception instead of trying the same match again.
    EXPECT_THROW(matcher->colour_line("abc", [](std::string_view, std::string_view) {}),
                 std::runtime_error);
}

}  // namespace
