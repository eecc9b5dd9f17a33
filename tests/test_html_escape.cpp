/*
 * Checks two byte-level helpers of the page renderer. `append_escaped_html` is run with four sets
 * of `EscapeRules` on text with special characters and NUL bytes, and its output compared in full.
 * `is_valid_utf8_page` is compared with the simpler `is_valid_utf8` on generated pages, so the
 * test needs no list of expected verdicts.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "html_escape.h"
#include "page.h"
#include "utf8_text.h"

namespace {

using folvane::renderer::append_escaped_html;
using folvane::renderer::EscapeRules;
using namespace std::string_view_literals;

constexpr EscapeRules TEXT{};
constexpr EscapeRules ATTRIBUTE{.quotes = true};
// With `keep_entities`, an `&amp;` already in the text stays as it is instead of becoming
// `&amp;amp;`.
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
        // Text already in the string shows that the function appends and does not escape or clear
        // what was there.
        std::string out = "kept|";
        append_escaped_html(out, c.text, c.rules);
        EXPECT_EQ(out, "kept|" + std::string(c.html));
    }
}

// A NUL would end the C string of a custom node and cut the page there.
TEST(HtmlEscape, NulBecomesTheReplacementCharacterUnderEveryRule) {
    for (const EscapeRules rules : {TEXT, ATTRIBUTE, HTML_ATTRIBUTE, SUMMARY}) {
        std::string out;
        // The `sv` suffix keeps the length of six bytes; as a plain C string the text would end at
        // its first NUL and be empty.
        append_escaped_html(out, "\0a\0\0<\0"sv, rules);
        EXPECT_EQ(out, "\uFFFDa\uFFFD\uFFFD&lt;\uFFFD");
    }
}

// The page check passes over blocks of ASCII at once: every kind of sequence, well-formed or
// not, anywhere around a block's edges, is judged as the check of every byte judges it.
TEST(PageUtf8, ThePageCheckJudgesAsTheCheckOfEveryByte) {
    // The first three are well-formed sequences of two, three and four bytes. The others are
    // malformed: cut short, overlong, a surrogate, past U+10FFFF, a lone continuation byte, and a
    // byte that UTF-8 does not use.
    const std::vector<std::string> sequences = {
        "\xC3\xA9",         "\xE2\x82\xAC",     "\xF0\x9F\x98\x80", "\xC3",
        "\xC0\xAF",         "\xE0\x80\xAF",     "\xED\xA0\x80",     "\xF4\x90\x80\x80",
        "\x80",             "\xFF",             "\xE2\x82",         "\xF0\x9F\x98"};
    for (const std::string& sequence : sequences) {
        // Positions just before, at and after 32 and 64 let a sequence start in one block and end
        // in the next.
        for (const size_t at : {0, 1, 29, 30, 31, 32, 33, 63, 64, 95}) {
            for (const size_t after : {0, 1, 40}) {
                const std::string page = std::string(at, 'a') + sequence + std::string(after, 'b');
                SCOPED_TRACE(testing::Message() << "at " << at << ", " << after << " after");
                EXPECT_EQ(folvane::renderer::is_valid_utf8_page(page), folvane::is_valid_utf8(page));
                // A second copy further on, followed by a well-formed letter, checks that the scan
                // resumes correctly after the first sequence, and that a cut sequence is not
                // completed by the bytes after it.
                const std::string twice = page + sequence + "\xC3\xA9";
                EXPECT_EQ(folvane::renderer::is_valid_utf8_page(twice), folvane::is_valid_utf8(twice));
            }
        }
    }
}

}  // namespace
