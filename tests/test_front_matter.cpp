/*
 * Checks how a leading block of keys and values between marker lines is rendered: as a table above
 * the text, never as a heading or a Contents entry. The tests look at three results of the same
 * Markdown: the HTML body, the table of contents, and the QTextDocument that Qt builds from the
 * page. Texts that only resemble such a block must come out as ordinary Markdown, with their
 * rules, headings and paragraphs kept.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTextTableCell>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "page_test_support.h"

namespace {

using folvane::renderer::render_markdown;
using folvane::renderer::RenderResult;
using folvane::test::body_of;
using folvane::test::page_document;
using folvane::test::top_level_tables;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::string_view_literals;

// Builds the expected HTML of one table row. Both arguments go in as they are, so a caller must
// pass text already escaped, such as &lt;b&gt; for <b>. The attributes must match the renderer's
// output character for character.
std::string row(const char* key, const char* value) {
    return std::string("<tr><th align=\"left\" valign=\"top\">") + key +
           "</th><td valign=\"top\">" + value + "</td></tr>";
}

TEST(FrontMatter, KeysAndValuesBecomeATableAboveTheText) {
    struct Case {
        const char* name;
        // A view with its own length, because one row holds a NUL: the sv suffix keeps the bytes
        // after it, where a plain C string would end at "key: a".
        std::string_view markdown;
        std::vector<std::string> rows;
        // Only the opening of what follows is compared, so "<h1 id=\"coding-style\"" may stop
        // before the tag ends. An empty string checks nothing.
        const char* text_after;  // the body after the table
    };
    const Case cases[] = {
        {"plain keys",
         "---\ntitle: Coding Style\ncategory: Contributing\n---\n\n# Coding Style\n",
         {row("title", "Coding Style"), row("category", "Contributing")},
         "<h1 id=\"coding-style\""},
        {"closed by three dots, CRLF lines, trailing spaces on the markers",
         "--- \r\nhide-toc: true\r\n...\r\nText.\r\n",
         {row("hide-toc", "true")},
         "<p>Text.</p>"},
        {"quotes and markup in values are text",
         "---\ntitle: \"A <b>bold</b> & 'quoted' title\"\nurl: http://x.org/a:b\n---\nText.\n",
         {row("title", "A &lt;b&gt;bold&lt;/b&gt; &amp; 'quoted' title"),
          row("url", "http://x.org/a:b")},
         "<p>Text.</p>"},
        {"nested values show as their source",
         "---\ntags:\n  - one\n  - two\nauthor:\n  name: Ann\n---\nText.\n",
         {row("tags", "<pre>  - one\n  - two</pre>"), row("author", "<pre>  name: Ann</pre>")},
         "<p>Text.</p>"},
        {"comments are left out", "---\n# a comment\nkey: value\n---\n", {row("key", "value")}, ""},
        // cmark-gfm replaces NUL in the text it parses; the table's text is not parsed.
        {"NUL in a value shows as the replacement character",
         "---\nkey: a\0b\n---\nText.\n"sv,
         {row("key", "a\uFFFDb")},
         "<p>Text.</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderResult result = render_markdown(c.markdown);
        const std::string body = body_of(result.html);
        std::string table = "<table class=\"front-matter\" cellspacing=\"0\" cellpadding=\"6\">\n";
        for (const std::string& r : c.rows) table += r + "\n";
        table += "</table>";
        EXPECT_THAT(body, StartsWith(table));
        // The 1 skips the line break after the table. The min keeps substr from throwing when the
        // body ends with the table or is shorter than it.
        EXPECT_EQ(body.substr(std::min(body.size(), table.size() + 1))
                      .substr(0, std::strlen(c.text_after)),
                  c.text_after);
        // Read as plain Markdown, the closing --- would underline the keys and turn them into a
        // heading such as "title: Coding Style". The colon gives that away, as no real heading in
        // these rows has one.
        for (const auto& entry : result.toc) EXPECT_THAT(entry.title, Not(HasSubstr(":")));
        EXPECT_THAT(body, Not(HasSubstr("<hr />")));  // no thematic break
    }
}

TEST(FrontMatter, WhatIsNotFrontMatterIsUnchanged) {
    struct Case {
        const char* name;
        // Owns its text, unlike the views above, because the overlong row is put together at run
        // time.
        std::string markdown;
    };
    const Case cases[] = {
        {"a thematic break without a closing line", "---\ntitle: x\n\nText.\n"},
        {"not on the first line", "\n---\ntitle: x\n---\n"},
        {"a longer rule", "----\ntitle: x\n----\n"},
        {"too long to be front matter", "---\n" + std::string(70'000, 'a') + ": b\n---\nText.\n"},
        {"prose and a heading between two rules", "---\n\nSome prose.\n\n# Usage\n\n---\n"},
        {"a setext heading under a rule", "---\nFoo\n---\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The search covers the whole page, not just the body, so the class name must not appear
        // in the head either. No row may use the word in its own text.
        EXPECT_THAT(render_markdown(c.markdown).html, Not(HasSubstr("front-matter")));
    }
    // Nothing between the rules is lost: the heading is on the page and in the Contents.
    const RenderResult prose = render_markdown("---\n\nSome prose.\n\n# Usage\n\n---\n");
    ASSERT_EQ(prose.toc.size(), 1u);
    EXPECT_EQ(prose.toc[0].title, "Usage");
    const auto document = page_document("---\n\nSome prose.\n\n# Usage\n\n---\n");
    EXPECT_TRUE(folvane::test::block_containing(*document, "Some prose.").isValid());
    EXPECT_EQ(folvane::test::block_containing(*document, "Usage").blockFormat().headingLevel(), 1);
    // A rule first (with the style of the page's rules), then the text as cmark-gfm reads it.
    EXPECT_THAT(body_of(render_markdown("---\nFoo\n---\n").html),
                AllOf(StartsWith("<hr "), HasSubstr(" />\n<h2 id=\"foo\"")));
    // Here a blank line ends the paragraph and no dashes follow, so "title: x" stays a <p>, while
    // Foo above is underlined by the second rule and becomes an <h2>.
    EXPECT_THAT(body_of(render_markdown("---\ntitle: x\n\nText.\n").html),
                AllOf(StartsWith("<hr "), HasSubstr(" />\n<p>title: x</p>")));
}

TEST(FrontMatter, NeverAHeadingNorInTheContents) {
    const RenderResult result = render_markdown(
        "---\ntitle: Coding Style\ncategory: Contributing\n---\n\n# Coding Style\n");
    ASSERT_EQ(result.toc.size(), 1u);
    EXPECT_EQ(result.toc[0].title, "Coding Style");
    EXPECT_TRUE(result.toc[0].children.empty());

    const auto document =
        page_document("---\ntitle: Coding Style\ncategory: Contributing\n---\n\n# Coding Style\n");
    // The tables belong to the document, so the pointers are good only while it lives.
    const std::vector<QTextTable*> tables = top_level_tables(*document);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->rows(), 2);
    EXPECT_EQ(tables[0]->columns(), 2);
    // Cell positions count from the start of the document, and toPlainText has one character for
    // each position, so they index it directly. A cell holding "title" ends 5 positions after it
    // starts.
    const auto cell_text = [&](int r, int c) {
        const QTextTableCell cell = tables[0]->cellAt(r, c);
        return document->toPlainText()
            .mid(cell.firstPosition(), cell.lastPosition() - cell.firstPosition())
            .trimmed();
    };
    EXPECT_EQ(cell_text(0, 0), QStringLiteral("title"));
    EXPECT_EQ(cell_text(0, 1), QStringLiteral("Coding Style"));
    EXPECT_EQ(cell_text(1, 0), QStringLiteral("category"));
    // The walk also enters the table's cells, so a key shown as a heading would be caught here.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) {
            EXPECT_EQ(block.text().trimmed(), QStringLiteral("Coding Style"));
        }
    }
}

}  // namespace
