/*
 * Checks that emoji shortcodes in Markdown turn into emoji in text, and stay as written in code
 * and in raw HTML attributes. Most cases render a snippet and compare the body; the others look at
 * heading titles and ids, or query the name table directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "emoji.h"
#include "page_test_support.h"

namespace {

using folvane::renderer::emoji_named;
using folvane::renderer::render_markdown;
using ::testing::HasSubstr;

// Names are case-sensitive, so :Tada: stays. In ":foo:tada:" the name foo is unknown, so its
// closing colon is free to open :tada:. Backslash escapes and character references don't prevent a
// match: "\:tada\:" still becomes the emoji.
TEST(Emoji, ShortcodesBecomeTheirEmoji) {
    struct Case {
        const char* name;
        const char* markdown;
        const char* body;
    };
    const Case cases[] = {
        {"known names",
         ":tada: at the :office:, :warning:", "<p>\U0001F389 at the \U0001F3E2, \u26A0\uFE0F</p>"},
        {"names with signs and digits, back to back",
         ":+1::-1: :100:", "<p>\U0001F44D\U0001F44E \U0001F4AF</p>"},
        {"unknown names stay as written", ":nope: :Tada: : tada:", "<p>:nope: :Tada: : tada:</p>"},
        {"a closing colon may open the next shortcode", ":foo:tada:", "<p>:foo\U0001F389</p>"},
        {"times are not shortcodes", "at 12:30:45", "<p>at 12:30:45</p>"},
        {"inline code stays as written",
         "`:tada:` :tada:", "<p><code>:tada:</code> \U0001F389</p>"},
        {"inside emphasis and links", "*:tada:* [:tada:](x)",
         "<p><em>\U0001F389</em> <a href=\"x\">\U0001F389</a></p>"},
        {"raw HTML attributes stay as written", "Logo <img src=\"logo.png\" alt=\":tada:\">",
         "<p>Logo <img src=\"logo.png\" alt=\":tada:\"></p>"},
        {"colons written as character references",
         ":tada&#58; &colon;tada:", "<p>\U0001F389 \U0001F389</p>"},
        {"further down, after line ends of every kind",
         "a\r\n\r\nb\r\rc\n\nd :tada:", "<p>a</p>\n<p>b</p>\n<p>c</p>\n<p>d \U0001F389</p>"},
        {"colons and names written as escapes",
         "\\:tada\\: :+1\\: :white\\_check\\_mark:", "<p>\U0001F389 \U0001F44D \u2705</p>"},
        {"a name written with a character reference", ":t&#97;da:", "<p>\U0001F389</p>"},
        {"on a later line of a paragraph, in a list and in a table",
         "a\nb :tada:\n\n- x\n  :tada:\n\n| a |\n|---|\n| :tada: |",
         "<p>a\nb \U0001F389</p>\n<ul>\n<li>x\n\U0001F389</li>\n</ul>\n<table>\n<thead>\n<tr>\n"
         "<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>\U0001F389</td>\n</tr>\n</tbody>\n</"
         "table>"},
        {"a name longer than any in the table",
         ":aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa: :tada:",
         "<p>:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa: \U0001F389</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole body is compared, so damage to the text around a shortcode fails as well.
        EXPECT_EQ(folvane::test::render_body(c.markdown), c.body);
    }
}

// Covers a fenced block, an indented one and a fence inside a list item.
TEST(Emoji, CodeBlocksStayAsWritten) {
    for (const char* markdown :
         {"```\n:tada:\n```\n", "    :tada:\n", "- ```\n  :tada:\n  ```\n"}) {
        SCOPED_TRACE(markdown);
        // The match runs from the end of the opening tag to </pre>, so it also requires that no
        // line end is left after the code.
        EXPECT_THAT(folvane::test::render_body(markdown), HasSubstr(">:tada:</pre>"));
    }
}

TEST(Emoji, HeadingTitlesShowTheEmojiAndIdsDropIt) {
    const auto result = render_markdown("# :rocket: Launch\n");
    ASSERT_EQ(result.toc.size(), 1u);
    EXPECT_EQ(result.toc[0].title, "\U0001F680 Launch");
    // The space after the emoji survives as a hyphen, which is why the id starts with one.
    EXPECT_EQ(result.toc[0].anchor_id, "-launch");  // GitHub's slug drops the emoji
}

TEST(Emoji, TheWholeTableIsReachable) {
    // First and last names in byte order, and a few between.
    EXPECT_EQ(emoji_named("+1"), "\U0001F44D");
    EXPECT_EQ(emoji_named("zzz"), "\U0001F4A4");
    EXPECT_EQ(emoji_named("tada"), "\U0001F389");
    // Two names may share an emoji: this is the same one as for +1.
    EXPECT_EQ(emoji_named("thumbsup"), "\U0001F44D");
    EXPECT_EQ(emoji_named(""), "");
    // Sorts after the last name, so the lookup runs off the end of the table and must give an
    // empty result.
    EXPECT_EQ(emoji_named("zzzz"), "");
}

}  // namespace
