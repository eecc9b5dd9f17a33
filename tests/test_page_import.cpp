#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QString>
#include <QTextDocument>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "page_import.h"
#include "renderer.h"

namespace {

using folvane::page_import::body_cuts;
using folvane::page_import::set_page;

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

QString page_of(const QString& body) {
    return QStringLiteral(
               "<html>\n<head>\n<meta charset=\"utf-8\">\n<style type=\"text/css\">\n"
               "p { margin-bottom: 7px; } h2 { color: #123456; } .note { color: #654321; }\n"
               "</style>\n</head>\n<body>\n") +
           body + QStringLiteral("\n</body>\n</html>");
}

// The page as one setHtml builds it, and as set_page builds it with a cut at every place
// it allows.
struct Imports {
    QString whole, in_parts;
    int whole_blocks = 0, parts_blocks = 0;
};

Imports import_both(const QString& page) {
    const auto prepare = [](QTextDocument& document) {
        document.setUndoRedoEnabled(false);
        document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        document.setDefaultStyleSheet(QStringLiteral("code { background-color: #eeeeee; }"));
    };
    QTextDocument whole;
    prepare(whole);
    whole.setHtml(page);
    QTextDocument parts;
    prepare(parts);
    set_page(parts, page, 1, 1);
    return {whole.toHtml(), parts.toHtml(), whole.blockCount(), parts.blockCount()};
}

TEST(PageImport, PartsBuildTheSameDocumentAsOneImport) {
    struct Case {
        const char* name;
        const char* body;
        int cuts;
    };
    const Case cases[] = {
        {"paragraphs and headings",
         "<h1 id=\"t\">Title</h1>\n<p>one <strong>two</strong></p>\n<h2 id=\"x\">Head</h2>\n"
         "<p class=\"note\">three <code>four</code></p>\n<p>five</p>",
         4},
        // Qt moves the anchor of a paragraph without text into the next block.
        {"anchor-only paragraph joins the heading after it",
         "<p>one</p>\n<p><a id=\"v1\"></a></p>\n<h2 id=\"v1-0\">Head</h2>\n<p>two</p>", 1},
        {"other blocks between paragraphs",
         "<p>one</p>\n<table><tr><td>cell</td></tr></table>\n<p>two</p>\n<hr />\n<p>three</p>\n"
         "<ul>\n<li>item</li>\n</ul>\n<p>four</p>\n<pre>code\n  indented</pre>\n<p>five</p>\n"
         "<blockquote>\n<p>quoted</p>\n</blockquote>\n<p>six</p>\n<p>seven</p>",
         4},
        // Each line of a preformatted block is a block of its own, so a line feed is a cut.
        {"lines of a code block",
         "<p>one</p>\n<pre style=\"white-space: pre\"><code>a\nb\n\n  c  d\ne</code></pre>\n"
         "<p>two</p>",
         4},
        // Code blocks past those the page boxes are preformatted blocks at the top level.
        {"short code blocks one after another",
         "<pre><code>x</code></pre>\n<pre><code>y</code></pre>\n<pre><code>z</code></pre>\n"
         "<p>after</p>",
         3},
        {"coloured runs going on across the cuts",
         "<pre class=\"language-cpp\"><code><font color=\"#cf222e\">int</font> x;\n"
         "<font color=\"#0a3069\">\"s\n t\"</font>\n<b>y\nz</b></code></pre>\n<p>after</p>",
         3},
        {"paragraphs styled as preformatted",
         "<p style=\"white-space: pre-wrap; font-family: monospace\">a\u2028b\nc\n</p>\n"
         "<p style=\"white-space: pre; font-family: monospace\">d\u00b6e\nf</p>",
         3},
        // A code box is a table; a block inside a preformatted one ends the cuts inside it.
        {"code box and a block inside a pre are not cut",
         "<table class=\"code\"><tr><td class=\"code\"><pre>a\nb</pre></td></tr></table>\n"
         "<pre>c<div>d\ne</div></pre>\n<p>f</p>",
         1},
        // An unclosed inline element is closed by its parent's end tag, as Qt does.
        {"raw inline element left open in a list item",
         "<p>one</p>\n<ul>\n<li>a <code>b</li>\n</ul>\n<p>two</p>\n<p>three</p>", 1},
        // Only whitespace may lie between the two blocks of a cut.
        {"comment and a quoted '>'",
         "<p title=\"a>b\">one</p>\n<!-- <p> -->\n<p>two</p>\n<P>three</P>", 1},
        // After a block that never closes, no boundary is sure to be at the top level.
        {"unclosed block stops the cuts",
         "<p>one</p>\n<p>two</p>\n<div>\n<p>three</p>\n<p>four</p>", 1},
    };
    const std::string deep = "<p>one</p>\n<p>two</p>\n<div>" + repeat("<span>", 300) +
                             "x" + repeat("</span>", 300) + "</div>\n<p>three</p>\n<p>four</p>";
    const Case deep_case{"markup nested past the depth limit stops the cuts", deep.c_str(), 1};
    std::vector<Case> rows(std::begin(cases), std::end(cases));
    rows.push_back(deep_case);
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        const QString page = page_of(QString::fromUtf8(row.body));
        EXPECT_EQ(static_cast<int>(body_cuts(page, 1, 1).size()), row.cuts);
        const Imports imports = import_both(page);
        EXPECT_EQ(imports.parts_blocks, imports.whole_blocks);
        EXPECT_EQ(imports.in_parts.toStdString(), imports.whole.toStdString());
    }
}

// The showcase document holds every kind of block the renderer writes.
TEST(PageImport, SampleDocumentInPartsMatchesOneImport) {
    QFile file(QStringLiteral(FOLVANE_TEST_FIXTURES "/../../docs/sample.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray markdown = file.readAll();
    const QString page = QString::fromStdString(
        folvane::renderer::render_markdown(std::string_view(markdown.constData(),
                                                            static_cast<size_t>(markdown.size())))
            .html);
    EXPECT_GE(body_cuts(page, 1, 1).size(), 3U);
    const Imports imports = import_both(page);
    EXPECT_EQ(imports.parts_blocks, imports.whole_blocks);
    EXPECT_EQ(imports.in_parts, imports.whole);
}

// One part a step with no time to spare, the page shown before untouched until the first; the
// document ends as one import leaves it.
TEST(PageImport, AnImportInStepsTakesOnePartAStepAndEndsAsOneImport) {
    QString body;
    for (int i = 0; i < 4; ++i) body += QStringLiteral("<h2>Part %1</h2>\n<p>Text %1</p>\n").arg(i);
    const QString page = page_of(body);
    const std::size_t cuts = body_cuts(page, 1, 1).size();
    ASSERT_GE(cuts, 3U);
    QTextDocument whole;
    whole.setUndoRedoEnabled(false);
    whole.setHtml(page);

    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.setPlainText(QStringLiteral("shown before"));
    folvane::page_import::PartImport import(document, page, 1, 1);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("shown before"));
    std::size_t steps = 1;
    while (!import.step(0)) {
        ++steps;
        ASSERT_LE(steps, cuts + 1);
        EXPECT_FALSE(import.done());
        EXPECT_TRUE(whole.toPlainText().startsWith(document.toPlainText()));
        EXPECT_LT(document.blockCount(), whole.blockCount());
    }
    EXPECT_EQ(steps, cuts + 1);
    EXPECT_TRUE(import.done());
    EXPECT_EQ(document.toHtml(), whole.toHtml());

    // A page with no place to cut goes in one step.
    QTextDocument uncut;
    folvane::page_import::PartImport at_once(uncut, page_of(QStringLiteral("<p>only</p>")), 1, 1);
    EXPECT_TRUE(at_once.step(0));
    EXPECT_EQ(uncut.toPlainText(), QStringLiteral("only"));
}

TEST(PageImport, OnlyPagesPastTheFirstPartAreCut) {
    const QString page = page_of(QStringLiteral("<p>one</p>\n<p>two</p>\n<p>three</p>"));
    EXPECT_TRUE(body_cuts(page).empty());
    EXPECT_TRUE(body_cuts(page, page.size(), 1).empty());
    EXPECT_EQ(body_cuts(page, 1, page.size()).size(), 1U);
    EXPECT_TRUE(body_cuts(QStringLiteral("<p>one</p>\n<p>two</p>"), 1, 1).empty());  // no body
}

}  // namespace
