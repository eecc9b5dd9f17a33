#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "html_escape.h"

namespace {

using folvane::renderer::append_escaped_html;
using folvane::renderer::EscapeRules;
using namespace std::string_view_literals;

constexpr EscapeRules TEXT{};
constexpr EscapeRules ATTRIBUTE{.quotes = true};
constexpr EscapeRules HTML_ATTRIBUTE{.quotes = true, .keep_entities = true};
constexpr EscapeRules SUMMARY{.quotes = true, .keep_entities = true, .keep_greater = true};

TEST(HtmlEscape, EachRuleEscapesItsBytesAndNoOthers) {
    struct Case {
        const char* name;
        EscapeRules rules;
        std::string_view text;
        std::string_view html;
    };
    const Case cases[] = {
        {"text", TEXT, R"(a & b < c > d "e" 'f')", R"(a &amp; b &lt; c &gt; d "e" 'f')"},
        {"attribute", ATTRIBUTE, R"(a & b < c > d "e")", "a &amp; b &lt; c &gt; d &quot;e&quot;"},
        {"HTML keeps its entities", HTML_ATTRIBUTE, R"(&amp; <b> "x")",
         "&amp; &lt;b&gt; &quot;x&quot;"},
        {"a summary keeps its >", SUMMARY, R"(a -> b &amp; "c" <)",
         "a -> b &amp; &quot;c&quot; &lt;"},
        {"specials side by side and at both ends", ATTRIBUTE, R"(<<&"&>>)",
         "&lt;&lt;&amp;&quot;&amp;&gt;&gt;"},
        {"the same byte again after others", TEXT, "<a&b<c>d<", "&lt;a&amp;b&lt;c&gt;d&lt;"},
        {"multi-byte text passes whole", TEXT, "Größe → <ü>", "Größe → &lt;ü&gt;"},
        {"nothing to escape", SUMMARY, "plain text", "plain text"},
        {"empty", TEXT, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "kept|";
        append_escaped_html(out, c.text, c.rules);
        EXPECT_EQ(out, "kept|" + std::string(c.html));
    }
}

// A NUL would end the C string of a custom node and cut the page there.
TEST(HtmlEscape, NulBecomesTheReplacementCharacterUnderEveryRule) {
    for (const EscapeRules rules : {TEXT, ATTRIBUTE, HTML_ATTRIBUTE, SUMMARY}) {
        std::string out;
        append_escaped_html(out, "\0a\0\0<\0"sv, rules);
        EXPECT_EQ(out, "\uFFFDa\uFFFD\uFFFD&lt;\uFFFD");
    }
}

}  // namespace
