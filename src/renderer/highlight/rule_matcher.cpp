#include "rule_matcher.h"

#include <srchilite/highlightrule.h>
#include <srchilite/regexhighlightrule.h>
#include <srchilite/regexpreprocessor.h>

#include <array>
#include <boost/regex.hpp>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pattern_traits.h"

namespace folvane::highlight {
namespace {

using Groups = boost::match_results<const char*>;
using ElementId = uint32_t;
// The element of nothing buffered yet, like source-highlight's empty element name.
constexpr ElementId NO_ELEMENT = 0;

// source-highlight's rules can go round without consuming text (and then never end); this
// many turns in a row at one place ends the line with an error instead.
constexpr int MAX_TURNS_IN_PLACE = 1'000;
// Copies of states made for back references, kept for reuse; past this many they are dropped.
constexpr size_t MAX_REFERENCE_STATES = 256;

bool may_be_word(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || byte == '_' || (byte >= '0' && byte <= '9') ||
           ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z');
}

bool may_be_separator(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x7f;
}

int group_count(const Groups& groups) {
    return static_cast<int>(groups.size());
}

struct State;

struct Rule {
    std::string pattern;   // as the definition gives it, for back references
    std::string searched;  // what is searched for: the same matches, found faster
    std::vector<ElementId> elements;
    State* next = nullptr;
    int exit_level = 0;
    bool nested = false;
    bool needs_reference_replacement = false;
    bool has_subexpressions = false;
    StartContext context;
    char required = 0;  // punctuation every match holds, if known

    // Compiled on first use: many rules of a definition never run on a page.
    std::optional<boost::regex> compiled;

    // The last search on the current line: from where, and what it found.
    uint64_t line = 0;
    size_t from = 0;
    bool from_line_start = false;
    bool found = false;
    size_t match_start = 0;
    size_t matched_size = 0;  // what source-highlight advances by: the elements' text
    Groups groups;
    Groups attempt;

    void set_pattern(std::string text) {
        pattern = std::move(text);
        searched = search_pattern(pattern);
        // The look-behind refuses only places where the pattern fails from any start, so it
        // adds no start context.
        context = start_context(pattern);
        required = required_punctuation(pattern);
        compiled.reset();
    }

    const boost::regex& regex() {
        if (!compiled) compiled.emplace(searched);
        return *compiled;
    }
};

struct State {
    std::vector<Rule*> rules;
    ElementId default_element = NO_ELEMENT;
    bool needs_reference_replacement = false;
    const State* original = nullptr;               // for a copy made for back references
    std::vector<std::unique_ptr<Rule>> own_rules;  // a copy's rules with references filled
};

// The bytes of source-highlight's test for a prefix of blanks only, "[[:blank:]]*".
const std::array<bool, 256>& blank_bytes() {
    static const std::array<bool, 256> blank = [] {
        std::array<bool, 256> bytes{};
        const boost::regex only_blanks("[[:blank:]]*");
        for (size_t c = 0; c < bytes.size(); ++c) {
            bytes[c] = boost::regex_match(std::string(1, static_cast<char>(c)), only_blanks);
        }
        return bytes;
    }();
    return blank;
}

// A state the matcher owns, as a pointer the state stack can hold beside the copies.
std::shared_ptr<State> unowned(State* state) {
    return {std::shared_ptr<State>{}, state};
}

}  // namespace

struct RuleMatcher::Impl {
    std::vector<std::unique_ptr<State>> states;
    std::vector<std::unique_ptr<Rule>> rules;
    std::vector<std::string> colours;  // by element
    std::unordered_map<std::string, ElementId> element_ids;
    const std::array<bool, 256>& blank = blank_bytes();

    State* main = nullptr;
    std::shared_ptr<State> current;
    std::vector<std::shared_ptr<State>> stack;
    std::map<std::pair<const State*, std::vector<std::string>>, std::shared_ptr<State>>
        reference_states;

    uint64_t line = 0;
    ElementId buffered_element = NO_ELEMENT;
    std::string buffer;

    // --- building from source-highlight's states

    ElementId element(const std::string& name, const ColourOf& colour_of) {
        auto [it, is_new] = element_ids.try_emplace(name, static_cast<ElementId>(colours.size()));
        if (is_new) colours.emplace_back(colour_of(name));
        return it->second;
    }

    State* convert(const srchilite::HighlightState& from, const ColourOf& colour_of,
                   std::unordered_map<const void*, void*>& done) {
        if (auto it = done.find(&from); it != done.end()) return static_cast<State*>(it->second);
        State* state = states.emplace_back(std::make_unique<State>()).get();
        done.emplace(&from, state);
        state->default_element = element(from.getDefaultElement(), colour_of);
        state->needs_reference_replacement = from.getNeedsReferenceReplacement();
        for (const srchilite::HighlightRulePtr& rule : from.getRuleList()) {
            Rule* converted = convert(*rule, colour_of, done);
            if (converted == nullptr) return nullptr;
            state->rules.push_back(converted);
        }
        return state;
    }

    Rule* convert(const srchilite::HighlightRule& from, const ColourOf& colour_of,
                  std::unordered_map<const void*, void*>& done) {
        if (auto it = done.find(&from); it != done.end()) return static_cast<Rule*>(it->second);
        if (dynamic_cast<const srchilite::RegexHighlightRule*>(&from) == nullptr) return nullptr;
        Rule* rule = rules.emplace_back(std::make_unique<Rule>()).get();
        done.emplace(&from, rule);
        rule->set_pattern(from.toString());
        for (const std::string& name : from.getElemList()) {
            rule->elements.push_back(element(name, colour_of));
        }
        if (rule->elements.empty()) return nullptr;
        rule->exit_level = from.getExitLevel();
        rule->nested = from.isNested();
        rule->needs_reference_replacement = from.getNeedsReferenceReplacement();
        rule->has_subexpressions = from.getHasSubexpressions();
        if (const srchilite::HighlightStatePtr next = from.getNextState()) {
            rule->next = convert(*next, colour_of, done);
            if (rule->next == nullptr) return nullptr;
        }
        return rule;
    }

    // --- matching

    static boost::match_flag_type flags(bool line_start) {
        return line_start ? boost::match_default : boost::match_default | boost::match_not_bol;
    }

    bool remember(Rule& rule, size_t from, bool line_start, const char* begin, bool found) {
        rule.line = line;
        rule.from = from;
        rule.from_line_start = line_start;
        rule.found = found;
        if (found) {
            rule.match_start = static_cast<size_t>(rule.groups[0].first - begin);
            if (rule.elements.size() > 1) {
                rule.matched_size = 0;
                for (int i = 1; i < group_count(rule.groups); ++i) {
                    if (rule.groups[i].matched) {
                        rule.matched_size += static_cast<size_t>(rule.groups[i].length());
                    }
                }
            } else {
                rule.matched_size = static_cast<size_t>(rule.groups[0].length());
            }
        }
        return found;
    }

    // Whether the match at `from` of a search starting there may differ from what a search
    // from further back found at `from`.
    static bool start_may_differ(const Rule& rule, std::string_view text, size_t from,
                                 bool line_start) {
        const char before = text[from - 1];
        return rule.context.search_start || (rule.context.word && may_be_word(before)) ||
               (rule.context.line_start && (line_start || may_be_separator(before)));
    }

    // What source-highlight's search of the line from `from` gives for this rule. A search
    // from further back on the same line still holds while `from` has not passed the match it
    // found: every place before that match failed and fails again, apart from `from` itself,
    // which the pattern may see as the start of the text.
    bool next_match(Rule& rule, std::string_view text, size_t from, bool line_start) {
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        if (rule.line == line && !rule.context.lookbehind && from >= rule.from &&
            (!rule.found || from <= rule.match_start)) {
            if (from == rule.from) {
                if (line_start == rule.from_line_start) return rule.found;
            } else if (!start_may_differ(rule, text, from, line_start)) {
                rule.from = from;
                rule.from_line_start = line_start;
                return rule.found;
            } else if (boost::regex_search(begin + from, end, rule.attempt, rule.regex(),
                                           flags(line_start) | boost::match_continuous)) {
                rule.groups.swap(rule.attempt);
                return remember(rule, from, line_start, begin, true);
            } else if (!rule.found || rule.match_start > from) {
                rule.from = from;
                rule.from_line_start = line_start;
                return rule.found;
            }
        }
        if (!may_match_in(rule, begin + from, end))
            return remember(rule, from, line_start, begin, false);
        return remember(
            rule, from, line_start, begin,
            boost::regex_search(begin + from, end, rule.groups, rule.regex(), flags(line_start)));
    }

    // A match needs the punctuation its pattern holds, and a character it can start with (the
    // compiled expression's own table of first characters, as its search uses it).
    static bool may_match_in(Rule& rule, const char* from, const char* end) {
        if (rule.required != 0 &&
            std::memchr(from, rule.required, static_cast<size_t>(end - from)) == nullptr) {
            return false;
        }
        const boost::regex& regex = rule.regex();
        if (regex.can_be_null()) return true;
        const unsigned char* map = regex.get_map();
        for (; from != end; ++from) {
            if (map[static_cast<unsigned char>(*from)] & boost::BOOST_REGEX_DETAIL_NS::mask_any)
                return true;
        }
        return false;
    }

    bool only_blanks(std::string_view text) const {
        for (const char c : text) {
            if (!blank[static_cast<unsigned char>(c)]) return false;
        }
        return true;
    }

    // --- output, buffered by element as source-highlight's optimised output is

    void format(ElementId element, std::string_view text, const Sink& sink) {
        if (text.empty()) return;
        if (element != buffered_element) flush(sink);
        buffered_element = element;
        buffer += text;
    }

    void flush(const Sink& sink) {
        if (!buffer.empty()) sink(buffer, colours[buffered_element]);
        buffer.clear();
        buffered_element = NO_ELEMENT;
    }

    // --- states

    std::shared_ptr<State> with_references(const State& original,
                                           std::vector<std::string> references) {
        auto key = std::make_pair(&original, std::move(references));
        if (auto it = reference_states.find(key); it != reference_states.end()) return it->second;
        if (reference_states.size() >= MAX_REFERENCE_STATES) reference_states.clear();
        auto copy = std::make_shared<State>();
        copy->default_element = original.default_element;
        copy->needs_reference_replacement = original.needs_reference_replacement;
        copy->original = &original;
        for (Rule* rule : original.rules) {
            if (!rule->needs_reference_replacement) {
                copy->rules.push_back(rule);
                continue;
            }
            auto filled = std::make_unique<Rule>();
            filled->set_pattern(
                srchilite::RegexPreProcessor::replace_references(rule->pattern, key.second));
            filled->elements = rule->elements;
            filled->next = rule->next;
            filled->exit_level = rule->exit_level;
            filled->nested = rule->nested;
            filled->needs_reference_replacement = true;
            filled->has_subexpressions = rule->has_subexpressions;
            copy->rules.push_back(filled.get());
            copy->own_rules.push_back(std::move(filled));
        }
        reference_states.emplace(std::move(key), copy);
        return copy;
    }

    void exit_all() {
        current = unowned(main);
        stack.clear();
    }

    // After source-highlight's SourceHighlighter::getNextState, enterState and exitState.
    void follow(const Rule& rule) {
        std::shared_ptr<State> next = rule.nested ? current : unowned(rule.next);
        if (next && next->needs_reference_replacement) {
            const State& original = next->original ? *next->original : *next;
            std::vector<std::string> references;
            if (rule.has_subexpressions) {
                for (int i = 1; i < group_count(rule.groups); ++i) {
                    references.push_back(rule.groups[i].str());
                }
            }
            next = with_references(original, std::move(references));
        }
        if (next) {
            stack.push_back(std::move(current));
            current = std::move(next);
        } else if (rule.exit_level < 0) {
            exit_all();
        } else if (rule.exit_level > 0) {
            // source-highlight leaves more exits than open states undefined; here they end
            // at the main state.
            if (stack.size() < static_cast<size_t>(rule.exit_level)) {
                exit_all();
                return;
            }
            stack.resize(stack.size() - static_cast<size_t>(rule.exit_level - 1));
            current = std::move(stack.back());
            stack.pop_back();
        }
    }

    // After source-highlight's SourceHighlighter::highlightParagraph and
    // HighlightState::findBestMatch: the rule whose match starts first wins, the longer of
    // two at one place, the earlier of equals; a match after blanks only ends the search.
    void colour_line(std::string_view text, const Sink& sink) {
        ++line;
        size_t start = 0;
        bool line_start = true;
        int turns_in_place = 0;
        for (;;) {
            // Not kept alive here: nothing of it is used once follow() has left it.
            const State* const state = current.get();
            Rule* best = nullptr;
            for (Rule* rule : state->rules) {
                if (!next_match(*rule, text, start, line_start)) continue;
                if (best == nullptr || rule->match_start < best->match_start ||
                    (rule->match_start == best->match_start &&
                     rule->matched_size > best->matched_size)) {
                    best = rule;
                    if (only_blanks(text.substr(start, rule->match_start - start))) break;
                }
            }
            if (best == nullptr) {
                format(state->default_element, text.substr(start), sink);
                break;
            }
            format(state->default_element, text.substr(start, best->match_start - start), sink);
            if (best->elements.size() > 1) {
                // source-highlight reads past its element list when the groups outnumber it.
                if (best->groups.size() > best->elements.size() + 1) {
                    throw std::runtime_error("a rule has more groups than elements");
                }
                for (int i = 1; i < group_count(best->groups); ++i) {
                    const auto& group = best->groups[i];
                    if (!group.matched) continue;
                    format(best->elements[static_cast<size_t>(i - 1)],
                           {group.first, static_cast<size_t>(group.second - group.first)}, sink);
                }
            } else {
                format(best->elements[0], text.substr(best->match_start, best->matched_size), sink);
            }
            const size_t next_start = best->match_start + best->matched_size;
            if (best->matched_size > 0) line_start = false;
            follow(*best);
            if (next_start == start && ++turns_in_place > MAX_TURNS_IN_PLACE) {
                throw std::runtime_error("highlighting rules go round without consuming text");
            }
            if (next_start != start) turns_in_place = 0;
            start = next_start;
        }
        flush(sink);
    }
};

std::unique_ptr<RuleMatcher> RuleMatcher::build(const srchilite::HighlightStatePtr& main,
                                                const ColourOf& colour_of) {
    try {
        auto impl = std::make_unique<Impl>();
        impl->element("", colour_of);  // NO_ELEMENT
        std::unordered_map<const void*, void*> done;
        impl->main = main ? impl->convert(*main, colour_of, done) : nullptr;
        if (impl->main == nullptr) return nullptr;
        impl->exit_all();
        return std::unique_ptr<RuleMatcher>(new RuleMatcher(std::move(impl)));
    } catch (...) {
        return nullptr;
    }
}

RuleMatcher::RuleMatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RuleMatcher::~RuleMatcher() = default;

void RuleMatcher::start_afresh() {
    impl_->exit_all();
    impl_->buffer.clear();
    impl_->buffered_element = NO_ELEMENT;
}

void RuleMatcher::colour_line(std::string_view line, const Sink& sink) {
    impl_->colour_line(line, sink);
}

}  // namespace folvane::highlight
