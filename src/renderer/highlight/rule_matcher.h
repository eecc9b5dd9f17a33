#pragma once

#include <srchilite/highlightstate.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace folvane::highlight {

// Runs the rules of a loaded source-highlight definition line by line, giving the same runs
// of text, element by element, as source-highlight's SourceHighlighter with output
// optimisation on. source-highlight searches the rest of the line again with every rule for
// every token; here each rule keeps its next match along the line and is searched again
// only once the line has moved past it. Not thread-safe.
class RuleMatcher {
public:
    // Receives each run of text of one element, in the colour given for that element.
    using Sink = std::function<void(std::string_view text, std::string_view colour)>;
    using ColourOf = std::function<std::string_view(const std::string& element)>;

    // Null (nothing thrown) when the definition holds a rule other than the regular
    // expressions source-highlight builds.
    static std::unique_ptr<RuleMatcher> build(const srchilite::HighlightStatePtr& main,
                                              const ColourOf& colour_of);

    RuleMatcher(const RuleMatcher&) = delete;
    RuleMatcher& operator=(const RuleMatcher&) = delete;
    ~RuleMatcher();

    // Back to the definition's main state, as at the start of a block.
    void start_afresh();

    // Colours one line (without its line feed); states left open carry over to the next.
    // Throws what the regular expression engine throws, or std::runtime_error when the rules
    // go round without consuming text.
    void colour_line(std::string_view line, const Sink& sink);

    struct Impl;

private:
    explicit RuleMatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace folvane::highlight
