/*
 * Checks headings in two places: the page as Qt lays it out, and the titles and ids in the table
 * of contents. Qt attaches a heading's id to the start of its text, so the first two tests walk
 * the heading's fragments to see that a link or an emoji there stays whole and the id survives.
 * The last test compares Contents titles and ids directly for headings with images.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextBrowser>
#include <QTextFragment>
#include <string>

#include "page_test_support.h"

namespace {

using folvane::renderer::render_markdown;
using folvane::renderer::RenderResult;
using folvane::test::block_containing;
using folvane::test::page_document;

// Qt gives a heading's id to its first character; when that starts a link, the
// link must still be one anchor, and the id must still be there to scroll to.
TEST(Headings, ALeadingLinkStaysOneAnchor) {
    struct Case {
        const char* name;
        const char* markdown;
        QString link_text;
    };
    const Case cases[] = {
        {"a link first", "## [1.2.0](https://example.org/1.2.0) - 2020-01-01\n", "1.2.0"},
        {"a link inside emphasis first", "## *[Release](https://example.org/r)* notes\n",
         "Release"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderResult result = render_markdown(c.markdown);
        ASSERT_EQ(result.toc.size(), 1u);
        const QString id = QString::fromStdString(result.toc[0].anchor_id);

        // A widget rather than a bare document, since the Tab check below needs focus and key
        // events. A new one for each row starts with no selection.
        QTextBrowser browser;
        browser.setHtml(QString::fromStdString(result.html));
        const QTextBlock heading = block_containing(*browser.document(), c.link_text);
        ASSERT_TRUE(heading.isValid());
        int link_fragments = 0;
        bool id_found = false;
        // A fragment is a run of one character format. If the id sat on the link's first character
        // alone, "1.2.0" would come out as "1" and ".2.0" and count as two links.
        for (auto it = heading.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.anchorHref().isEmpty()) {
                ++link_fragments;
                EXPECT_EQ(it.fragment().text().toStdString(), c.link_text.toStdString());
            }
            if (format.isAnchor() && format.anchorNames().contains(id)) id_found = true;
        }
        EXPECT_EQ(link_fragments, 1);
        EXPECT_TRUE(id_found);

        // What Tab selects, as a keyboard user moves through the links.
        browser.show();
        browser.setFocus();
        QTest::keyClick(&browser, Qt::Key_Tab);
        EXPECT_EQ(browser.textCursor().selectedText().toStdString(), c.link_text.toStdString());
    }
}

// Qt gives the id to one UTF-16 unit: a heading opening with an emoji must neither lose
// its id nor have the emoji's surrogate pair cut into two fragments.
TEST(Headings, ALeadingEmojiStaysWholeAndKeepsTheId) {
    struct Case {
        const char* name;
        const char* markdown;
        QString text;
    };
    // The rocket takes two UTF-16 units, a surrogate pair. The sparkles take one. The gear is one
    // unit followed by a variation selector, so it can be cut without breaking a pair.
    const Case cases[] = {
        {"an emoji outside the basic plane", "## \U0001F680 Basic Usage\n",
         QString::fromUtf8("\U0001F680 Basic Usage")},
        {"a shortcode", "## :rocket: Launch\n", QString::fromUtf8("\U0001F680 Launch")},
        {"inside emphasis", "## *\u2728 Features*\n", QString::fromUtf8("\u2728 Features")},
        {"with a variation selector", "## \u2699\ufe0f Settings\n",
         QString::fromUtf8("\u2699\ufe0f Settings")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderResult result = render_markdown(c.markdown);
        ASSERT_EQ(result.toc.size(), 1u);
        const QString id = QString::fromStdString(result.toc[0].anchor_id);
        const auto document = page_document(c.markdown);
        const QTextBlock heading = block_containing(*document, c.text);
        ASSERT_TRUE(heading.isValid());
        // Fragments (runs of one format) start only where a character starts.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, heading.text());
        bool id_found = false;
        for (auto it = heading.begin(); !it.atEnd(); ++it) {
            const QString text = it.fragment().text();
            // Half a surrogate pair is not valid UTF-16, so a cut inside the rocket fails here.
            EXPECT_TRUE(QStringView(text).isValidUtf16()) << text.toStdString();
            // Fragment positions count from the start of the document, while the finder works on
            // the heading's own text, so the block's start is taken off.
            characters.setPosition(it.fragment().position() - heading.position());
            // Catches what the UTF-16 check cannot: a gear parted from its variation selector
            // leaves two valid strings, but the second starts inside a character.
            EXPECT_TRUE(characters.isAtBoundary()) << text.toStdString();
            if (it.fragment().charFormat().anchorNames().contains(id)) id_found = true;
        }
        EXPECT_TRUE(id_found);
    }
}

TEST(Headings, ContentsTitlesLeaveImagesOut) {
    struct Case {
        const char* name;
        const char* markdown;
        const char* title;
        const char* id;  // GitHub's
    };
    // Titles and ids treat images differently. A title drops them and trims its ends, or uses
    // their alt text when nothing else is left. An id drops the image but keeps the spaces around
    // it as hyphens: "cssesc " gives "cssesc-", and the two spaces in "Name  end" give
    // "name--end". With no characters left at all, the id is "section".
    const Case cases[] = {
        {"a badge after the name", "# cssesc [![Build status](https://x/b.svg)](https://x)\n",
         "cssesc", "cssesc-"},
        {"an image before the name", "## ![logo](logo.png) Folvane\n", "Folvane", "-folvane"},
        {"only an image: its alt text", "# ![Folvane logo](logo.png)\n", "Folvane logo",
         "section"},
        {"only images, one in a link", "# ![A](a.png) [![B *b*](b.png)](https://x)\n", "A B b",
         "-"},
        {"alt text with markup", "# Name ![*alt* `code`](x.png) end\n", "Name  end", "name--end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderResult result = render_markdown(c.markdown);
        ASSERT_EQ(result.toc.size(), 1u);
        EXPECT_EQ(result.toc[0].title, c.title);
        EXPECT_EQ(result.toc[0].anchor_id, c.id);
    }
}

}  // namespace
