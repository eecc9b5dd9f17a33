/*
 * Feeds Markdown to render_markdown and compares the page it returns, and the heading tree beside
 * it, with expected text. Whole pages are rebuilt by page() from three wrapper constants, while
 * the dialect checks cut the body out with body_of() and search it for fragments. Expected trees
 * are built with entry(), and expect_toc_matches_page() ties a returned tree to the ids in the
 * HTML. The stylesheet folder is chosen through the process-wide variable FOLVANE_ASSETS_DIR,
 * which the fixture class sets before a test and unsets afterwards, so such tests must not overlap
 * in one process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "renderer.h"
#include "utf8_text.h"

namespace {

using folvane::renderer::render_markdown;
using folvane::renderer::RenderResult;
using folvane::renderer::TocEntry;
using ::testing::HasSubstr;
using ::testing::Not;

// These three pieces must match the renderer's wrapper byte for byte: page() joins them around the
// stylesheet and the body, and body_of() searches for the last two.
constexpr std::string_view PAGE_HEAD =
    "<html>\n<head>\n<meta charset=\"utf-8\">\n<style type=\"text/css\">\n";
// The newline at the front is part of the wrapper and not of the stylesheet. With an empty
// stylesheet it follows the newline that ends PAGE_HEAD, which leaves one blank line inside the
// style element.
constexpr std::string_view PAGE_MIDDLE = "\n</style>\n</head>\n<body>\n";
constexpr std::string_view PAGE_TAIL = "\n</body>\n</html>";

// Inserts both arguments as they are, with no escaping or trimming, so a test using it also checks
// that the renderer adds no byte of its own around them.
std::string page(std::string_view css, std::string_view body) {
    return std::string(PAGE_HEAD) + std::string(css) + std::string(PAGE_MIDDLE) +
           std::string(body) + std::string(PAGE_TAIL);
}

// The body fragment of a page built by render_markdown.
std::string body_of(const std::string& html) {
    // The first middle piece and the last tail are taken, so a body that contains either text
    // itself is still returned whole.
    const auto start = html.find(PAGE_MIDDLE);
    const auto end = html.rfind(PAGE_TAIL);
    // A page without its wrapper gives a marker string instead of a substring worked out from
    // npos, and a failed HasSubstr check then prints that marker.
    if (start == std::string::npos || end == std::string::npos) return "<no page wrapper>";
    // The second argument is a length, so the size of the middle piece, 25 characters, is taken
    // off as well. With the middle found at 100 and the tail at 140, the body starts at 125 and is
    // 15 characters long.
    return html.substr(start + PAGE_MIDDLE.size(), end - start - PAGE_MIDDLE.size());
}

// Binary mode keeps CRLF pairs as they are on Windows. A file that cannot be opened gives an empty
// string and no error, so a caller that needs the content has to check for that.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes the bytes unchanged, replacing earlier content. The stream closes when the function
// returns, so a render that follows sees the whole text. The parent directory must exist, since
// opening a file does not create it.
void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Changes the environment of the whole process, so call it only while no other thread may be
// reading the environment.
void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    // The last argument lets the new value replace one that is already set.
    setenv(name, value.c_str(), 1);
#endif
}

void unset_env(const char* name) {
#if defined(_WIN32)
    // In the Windows runtime an empty value removes the variable, which matches what unsetenv does
    // in the other branch.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

// Points the assets lookup at a fresh, empty directory for one test.
class AssetsDirTest : public ::testing::Test {
protected:
    // The directory is named after the running test, so tests with different names do not share
    // one. A run that was cut short may have left its directory behind, hence the removal before
    // it is created again.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("folvane_renderer_") + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        set_env("FOLVANE_ASSETS_DIR", dir_.string());
    }
    // The variable is unset before the directory goes, so nothing rendered later is pointed at a
    // folder that no longer exists.
    void TearDown() override {
        unset_env("FOLVANE_ASSETS_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

// --- the page wrapper and the stylesheet ------------------------------------

TEST_F(AssetsDirTest, EmptyTextWithoutStylesheetGivesTheBareWrapper) {
    // The expected page is spelled out in full here instead of coming from page(), so a mistake in
    // the wrapper constants cannot hide behind itself.
    const RenderResult result = render_markdown("");
    EXPECT_EQ(result.html,
              "<html>\n<head>\n<meta charset=\"utf-8\">\n<style type=\"text/css\">\n\n</style>\n"
              "</head>\n<body>\n\n</body>\n</html>");
    EXPECT_TRUE(result.toc.empty());
}

// The css holds a multi-byte comment and the body holds inline markup: the first must come through
// byte for byte, while the second is converted.
TEST_F(AssetsDirTest, StylesheetAndBodyAreInsertedUnchanged) {
    const std::string css = "p { color: #123456; }\n/* ünïcödé */";
    write_file(dir_ / "style.css", css);
    EXPECT_EQ(render_markdown("Hello *world*").html, page(css, "<p>Hello <em>world</em></p>"));
}

// Writes, overwrites and then deletes the file between renders. A stylesheet kept from an earlier
// call would fail the second or the third check.
TEST_F(AssetsDirTest, StylesheetIsReadAgainOnEveryCall) {
    write_file(dir_ / "style.css", "p { color: red; }");
    EXPECT_THAT(render_markdown("x").html, HasSubstr("p { color: red; }"));
    write_file(dir_ / "style.css", "p { color: blue; }");
    EXPECT_THAT(render_markdown("x").html, HasSubstr("p { color: blue; }"));
    std::filesystem::remove(dir_ / "style.css");
    EXPECT_EQ(render_markdown("x").html, page("", "<p>x</p>"));
}

// A stylesheet that cannot be used must not stop the page: the heading is still rendered, and the
// style element is left as empty as if the file were missing.
TEST_F(AssetsDirTest, UnusableStylesheetGivesAnEmptyStyleElement) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; each gets
        // the path as its argument.
        void (*make)(const std::filesystem::path& css_path);
    };
    const Case cases[] = {
        {"missing", [](const std::filesystem::path&) {}},
        {"not valid UTF-8",
         [](const std::filesystem::path& path) { write_file(path, "p { color: \xff\xfe; }"); }},
        {"a directory",
         [](const std::filesystem::path& path) { std::filesystem::create_directories(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left a file or a directory at this path. remove_all deals with
        // both, and also with nothing being there.
        std::filesystem::remove_all(dir_ / "style.css");
        c.make(dir_ / "style.css");
        EXPECT_EQ(render_markdown("# T").html,
                  page("", "<h1 id=\"t\" title=\"t\">\nT\n</h1>\n<hr class=\"heading-rule\">"));
    }
}

TEST_F(AssetsDirTest, ByteOrderMarkIsNotPartOfTheStylesheet) {
    // The letter p is no hexadecimal digit, so the last escape ends before it and the literal
    // needs no split. The three bytes are the UTF-8 byte order mark.
    write_file(dir_ / "style.css", "\xEF\xBB\xBFp { color: red; }");
    EXPECT_EQ(render_markdown("").html, page("p { color: red; }", ""));
}

// Clears the variable first, because the environment the tests are started from may have set it
// and would then hide the default lookup.
TEST(RendererPage, ShippedStylesheetIsUsedByDefault) {
    unset_env("FOLVANE_ASSETS_DIR");
    const std::string css = read_file(std::filesystem::path(FOLVANE_TEST_FIXTURES) / ".." / ".." /
                                      "assets" / "style.css");
    // read_file gives an empty string for a missing file. Without this check a wrong path and a
    // renderer that finds no stylesheet either would agree with each other.
    ASSERT_FALSE(css.empty());
    EXPECT_EQ(render_markdown("").html, page(css, ""));
}

// --- the heading tree --------------------------------------------------------

TocEntry entry(int level, std::string id, std::string title, std::vector<TocEntry> children = {}) {
    // The arguments were taken by value, so they can be moved into the entry; nested calls build a
    // whole expected tree without copying the strings again here.
    return TocEntry{level, std::move(id), std::move(title), std::move(children)};
}

// Lists a parent before its children, which is document order. The pointers lead into the caller's
// tree, so that tree must outlive the list and stay unchanged.
void collect_entries(const std::vector<TocEntry>& entries, std::vector<const TocEntry*>& out) {
    for (const TocEntry& e : entries) {
        out.push_back(&e);
        collect_entries(e.children, out);
    }
}

// Gathers ids from the whole page in the order they occur, duplicates included, since the caller
// counts them. The word boundary in the pattern keeps it from matching the end of a longer name
// such as grid.
std::vector<std::string> all_ids(const std::string& html) {
    static const std::regex ID(R"re(\bid="([^"]*)")re");
    std::vector<std::string> ids;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), ID); it != std::sregex_iterator();
         ++it) {
        ids.push_back((*it)[1]);
    }
    return ids;
}

// Every entry's id sits on a heading of the entry's level, and no id occurs twice.
void expect_toc_matches_page(const RenderResult& result) {
    // The tree is flattened first, so nested entries are checked as well as the top level.
    std::vector<const TocEntry*> entries;
    collect_entries(result.toc, entries);
    for (const TocEntry* e : entries) {
        // The closing quote belongs to the searched text. A level 2 entry with the id usage looks
        // for <h2 id="usage", which a heading with the id usage-1 does not satisfy.
        const std::string tag = "<h" + std::to_string(e->level) + " id=\"" + e->anchor_id + "\"";
        EXPECT_THAT(result.html, HasSubstr(tag)) << e->title;
    }
    // Ids of footnotes and raw HTML are counted together with those of headings, so a clash
    // between the kinds shows up too.
    std::map<std::string, int> seen;
    for (const std::string& id : all_ids(result.html)) ++seen[id];
    for (const auto& [id, count] : seen) EXPECT_EQ(count, 1) << "id used twice: " << id;
}

// A heading becomes a child of the nearest earlier heading with a lower level, and of none if
// there is no such heading. In the row A, B, C, D, E, F the level 2 heading D passes over C and B
// and lands under A, and the level 4 heading E lands under D although level 3 is skipped.
TEST(RendererToc, HeadingTree) {
    struct Case {
        const char* name;
        const char* markdown;
        std::vector<TocEntry> expected;
    };
    // Spaces turn into hyphens and punctuation goes, so "C++ & Co." leaves two hyphens in a row:
    // c--co. A taken id gets the next free number: after A-1 and A, the second A finds a-1 in use
    // and becomes a-2. Footnote ids count as taken even though the notes come later: two
    // references to one note use fnref-note and fnref-note-2, so the heading fnref-note-2 gets a
    // suffix while fnref-note-3 keeps its name.
    const Case cases[] = {
        {"no headings gives an empty tree", "Just text.\n\n- a list\n", {}},
        {"level 2 before level 1 gives two top-level entries",
         "## Second\n\n# First\n",
         {entry(2, "second", "Second"), entry(1, "first", "First")}},
        {"level 3 directly under level 1 becomes its child",
         "# Top\n\n### Deep\n",
         {entry(1, "top", "Top", {entry(3, "deep", "Deep")})}},
        {"a heading nests under the nearest earlier heading of a lower level",
         "# A\n## B\n### C\n## D\n#### E\n# F\n",
         {entry(
              1, "a", "A",
              {entry(2, "b", "B", {entry(3, "c", "C")}), entry(2, "d", "D", {entry(4, "e", "E")})}),
          entry(1, "f", "F")}},
        {"a lower heading after a deeper one climbs back",
         "### Three\n## Two\n### Three again\n",
         {entry(3, "three", "Three"),
          entry(2, "two", "Two", {entry(3, "three-again", "Three again")})}},
        {"duplicate headings get distinct ids",
         "# Usage\n# Usage\n# Usage\n",
         {entry(1, "usage", "Usage"), entry(1, "usage-1", "Usage"), entry(1, "usage-2", "Usage")}},
        {"a generated suffix does not clash with a literal one",
         "# A-1\n# A\n# A\n",
         {entry(1, "a-1", "A-1"), entry(1, "a", "A"), entry(1, "a-2", "A")}},
        {"titles are plain text with inline code kept",
         "## The *`render_markdown`* **call** [link](x) <kbd>now</kbd>\n",
         {entry(2, "the-render_markdown-call-link-now", "The render_markdown call link now")}},
        {"setext headings and their line breaks",
         "Two\nlines\n=====\n\nSub\n---\n",
         {entry(1, "two-lines", "Two lines", {entry(2, "sub", "Sub")})}},
        {"punctuation is dropped and case folded, Unicode letters stay",
         "# Über C++ & Co.: 100% Fun!\n",
         {entry(1, "über-c--co-100-fun", "Über C++ & Co.: 100% Fun!")}},
        {"a heading without letters still gets an id",
         "# !!!\n#\n",
         {entry(1, "section", "!!!"), entry(1, "section-1", "")}},
        {"headings avoid the footnote ids",
         "# fn-note\n# fnref-note\n# fnref-note-2\n# fnref-note-3\n# fn-other\n\n"
         "Text[^note], again[^note].\n\n[^note]: N.\n",
         {entry(1, "fn-note-1", "fn-note"), entry(1, "fnref-note-1", "fnref-note"),
          entry(1, "fnref-note-2-1", "fnref-note-2"), entry(1, "fnref-note-3", "fnref-note-3"),
          entry(1, "fn-other", "fn-other")}},
        {"headings inside containers count too",
         "> # Quoted\n\n- ## Listed\n",
         {entry(1, "quoted", "Quoted", {entry(2, "listed", "Listed")})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is compared whole, with levels, ids, titles and children, and then checked
        // against the HTML, so a tree that looks right but points at other ids still fails.
        const RenderResult result = render_markdown(c.markdown);
        EXPECT_EQ(result.toc, c.expected);
        expect_toc_matches_page(result);
    }
}

TEST(RendererToc, FixtureIdsAreUniqueAcrossHeadingsAndFootnotes) {
    const RenderResult result = render_markdown(
        read_file(std::filesystem::path(FOLVANE_TEST_FIXTURES) / "renderer" / "features.md"));
    // The headings fn-usage and fnref-usage-2 carry a suffix because footnotes in the same page
    // hold the plain ids, which the loop further down confirms.
    const std::vector<TocEntry> expected = {
        entry(1, "guide", "Guide",
              {entry(2, "usage", "Usage"), entry(2, "usage-1", "Usage",
                                                 {entry(3, "fn-usage-1", "fn-usage"),
                                                  entry(3, "fnref-usage-2-1", "fnref-usage-2")})}),
        entry(1, "guide-1", "Guide"),
    };
    EXPECT_EQ(result.toc, expected);
    expect_toc_matches_page(result);
    // The footnote ids really are there, so the test above compared against them.
    for (const char* id : {"id=\"fn-usage\"", "id=\"fnref-usage\"", "id=\"fnref-usage-2\"",
                           "id=\"fn-2\"", "id=\"fnref-2\""}) {
        EXPECT_THAT(result.html, HasSubstr(id));
    }
}

// Guards against a search for a free suffix that starts again from 1 for each duplicate: with
// 20,000 equal titles that would mean about 200 million attempts.
TEST(RendererToc, ManyDuplicateHeadingsStayFast) {
    std::string markdown;
    // Each with a line of text under it, as in a real document: a page of bare
    // headings this dense would give way to its source text part of the way.
    for (int i = 0; i < 20000; ++i)
        markdown += "# Same\n\nA line of text under the heading, as a page has it.\n\n";
    // A steady clock is used because the wall clock may be set back or forward during the render.
    const auto start = std::chrono::steady_clock::now();
    const RenderResult result = render_markdown(markdown);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // This must stop the test on failure, since calling back() on an empty tree is undefined. The
    // first heading gets the id same without a number, so the last of 20,000 ends in 19999.
    ASSERT_EQ(result.toc.size(), 20000u);
    EXPECT_EQ(result.toc.back().anchor_id, "same-19999");
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// --- dialect features ---------------------------------------------------------

TEST(RendererDialect, Features) {
    struct Case {
        const char* name;
        const char* markdown;
        // Fragments that must occur in the body, in no particular order; those in the other list
        // must not occur anywhere in it.
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Shading counts body rows from 1 in each table and falls on the second, so rows 2 and 5 of
    // the sample carry the colour and row 3 does not. The class tasks appears where a bullet list
    // holds tasks alone; one plain item keeps the ordinary bullets. A box is joined to its text by
    // a no-break space. For filtered tags just the opening bracket is escaped, which is why the
    // expected text still ends in a bare ">".
    const Case cases[] = {
        {"table with alignment",
         "| a | b |\n|:-:|--:|\n| 1 | 2 |\n",
         {"<table>", "<th align=\"center\">a</th>", "<th align=\"right\">b</th>",
          "<td align=\"center\">1</td>"},
         {}},
        {"every other body row shaded, afresh in each table, header rows never",
         "| a |\n|---|\n| 1 |\n| 2 |\n| 3 |\n\ntext\n\n| b |\n|---|\n| 4 |\n| 5 |\n",
         {"<thead>\n<tr>\n<th>a</th>",
          "<tr>\n<td>1</td>\n</tr>\n<tr bgcolor=\"#f6f8fa\">\n<td>2</td>"
          "\n</tr>\n<tr>\n<td>3</td>",
          "<thead>\n<tr>\n<th>b</th>",
          "<tr>\n<td>4</td>\n</tr>\n<tr bgcolor=\"#f6f8fa\">\n<td>5</td>"},
         {}},
        {"footnote reference and list",
         "Text[^1].\n\n[^1]: The note.\n",
         {"<a href=\"#fn-1\" id=\"fnref-1\"", "<li id=\"fn-1\">", "The note.", "<hr>"},
         {"[^1]"}},
        {"task list in a bullet list shows the same ballot boxes, bullets kept beside plain items",
         "- [x] done\n- [ ] open\n- plain\n",
         {"<ul>\n<li>\n\u2611\u00a0done\n</li>", "<li>\n\u2610\u00a0open\n</li>",
          "<li>\nplain\n</li>"},
         {"<input", "<p>", "[x]", "[ ]", "class=\"checked\"", "class=\"tasks\""}},
        {"a bullet list of tasks only shows boxes in place of bullets",
         "- [x] done\n- [ ] open\n",
         {"<ul class=\"tasks\">\n<li>\n\u2611\u00a0done\n</li>", "<li>\n\u2610\u00a0open\n</li>"},
         {"<input", "class=\"checked\"", "class=\"unchecked\""}},
        {"task list in a numbered list keeps the numbers and shows ballot boxes",
         "1. [x] done\n2. [ ] open\n",
         {"<ol>", "<li>\n\u2611\u00a0done\n</li>", "<li>\n\u2610\u00a0open\n</li>"},
         {"<input", "class=\"checked\"", "class=\"unchecked\"", "[x]"}},
        {"loose task list keeps its paragraphs",
         "- [x] done\n\n- [ ] open\n",
         {"<li>\n<p>\u2611\u00a0done</p>\n</li>", "<li>\n<p>\u2610\u00a0open</p>"},
         {"<input"}},
        {"nested task list inside a task item",
         "- [x] outer\n  - [ ] inner\n",
         {"<ul class=\"tasks\" style=\"margin-bottom:0px\">\n<li>\n\u2611\u00a0outer\n<ul "
          "class=\"tasks\" style=\"margin-bottom:16px\">\n<li>\n\u2610\u00a0inner\n</li>"},
         {"<input"}},
        {"double tildes strike through without any stylesheet",
         "~~gone~~ and ~kept~\n",
         {"<s>gone</s>", "~kept~"},
         {"<del"}},
        {"fenced code in a list item",
         "- item\n\n  ```python\n  x = 1\n  ```\n",
         {"<li>\n<p>item</p>\n<table class=\"code\"",
          "<pre class=\"language-python\">x = <font color=\"#"},
         {"```"}},
        {"fenced code in a block quote",
         "> ```cpp\n> int x;\n> ```\n",
         {"color: #59636e\">\n<table class=\"code\"", "<pre class=\"language-cpp\"><font"},
         {}},
        {"a console fence with CRLF lines colours its prompts only",
         "```console\r\n$ ls <dir>\r\nout & more\r\n```\r\n",
         {"<pre class=\"language-console\"><font color=\"#8250df\">$ </font>ls "
          "&lt;dir&gt;\nout &amp; more</pre>"},
         {}},
        {"no empty last line in code blocks",
         "```\nline one\nline two\n\n```\n",
         {"<pre>line one\nline two\n</pre>"},
         {"line two\n\n</pre>"}},
        {"code text is escaped",
         "```\na < b && c > d\n```\n\n`<tag>`\n",
         {"a &lt; b &amp;&amp; c &gt; d", "<code>&lt;tag&gt;</code>"},
         {"a < b"}},
        {"autolinks",
         "See www.example.com and https://example.org/x.\n",
         {"<a href=\"http://www.example.com\">www.example.com</a>",
          "<a href=\"https://example.org/x\">https://example.org/x</a>"},
         {}},
        {"raw HTML passes through",
         "<p align=\"center\"><img src=\"images/logo.png\" alt=\"Logo\"></p>\n\n"
         "Press <kbd>Ctrl</kbd>+<kbd>F</kbd>, H<sub>2</sub>O<br>\n",
         {"<p align=\"center\"><img src=\"images/logo.png\" alt=\"Logo\"></p>",
          "<kbd>Ctrl</kbd>+<kbd>F</kbd>", "<sub>2</sub>", "<br>"},
         {}},
        {"tagfilter defuses scripts and friends",
         "<script>alert(1)</script>\n\nInline <style>p{}</style> and <iframe src=x></iframe>\n",
         {"&lt;script>", "&lt;style>", "&lt;iframe"},
         {"<script", "<style>p", "<iframe"}},
        {"a bullet list and a numbered list that meet stay two lists",
         "- a\n1. b\n",
         {"<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>"},
         {}},
        {"relative image paths are left for the viewer to resolve",
         "![chart](images/chart.png)\n",
         {"<img src=\"images/chart.png\" alt=\"chart\" />"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stylesheet is cut away first, so a selector or class name in it can neither satisfy
        // nor break a check.
        const std::string body = body_of(render_markdown(c.markdown).html);
        for (const std::string& text : c.present) EXPECT_THAT(body, HasSubstr(text));
        for (const std::string& text : c.absent) EXPECT_THAT(body, Not(HasSubstr(text)));
    }
}

TEST(RendererDialect, FencedCodeIsColouredOnlyForAKnownLanguage) {
    struct Case {
        const char* name;
        const char* markdown;
        bool coloured;
    };
    // The language is the first word after the fence, compared without regard to case. Without a
    // known one the code stays plain, even where it is obviously C++.
    const Case cases[] = {
        {"known language", "```cpp\nint main() { return 0; }\n```\n", true},
        {"alias in another case", "```Python\ndef f(): pass\n```\n", true},
        {"language followed by more info", "```rust ignore\nfn main() {}\n```\n", true},
        {"no language: no guessing", "```\nint main() { return 0; }\n```\n", false},
        {"unknown language", "```klingon\nint main() { return 0; }\n```\n", false},
        {"indented code", "    int main() { return 0; }\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = body_of(render_markdown(c.markdown).html);
        // Colours are written as font elements, so finding one is the sign of coloured code. The
        // check after it makes sure no highlighter class names are used instead.
        EXPECT_EQ(body.find("<font color=\"#") != std::string::npos, c.coloured) << body;
        EXPECT_THAT(body, Not(HasSubstr("class=\"hl")));
    }
}

// --- statelessness and robustness --------------------------------------------

// The folder only decides whether a local image exists (test_images.cpp); links and everything
// else are resolved by the viewer.
TEST(RendererCalls, BaseDirChangesNothingButLocalImages) {
    const std::string markdown =
        read_file(std::filesystem::path(FOLVANE_TEST_FIXTURES) / "renderer" / "features.md") +
        "\n![remote](https://example.org/a.png) [link](other.md) [up](../x.md#top)\n";
    // Rendered without a folder; the whole result, heading tree included, must then be equal for
    // Unix, Windows, relative and empty folders.
    const RenderResult reference = render_markdown(markdown);
    for (const char* base_dir : {"/home/user/docs", "C:\\Users\\me\\docs", "relative/dir", ""}) {
        SCOPED_TRACE(base_dir);
        EXPECT_EQ(render_markdown(markdown, base_dir), reference);
    }
}

TEST(RendererCalls, NothingCarriesOverBetweenCalls) {
    const char* markdown = "# Usage\n\nA[^n].\n\n[^n]: Note.\n";
    const RenderResult first = render_markdown(markdown);
    // Uses the same heading and the same footnote label in between, with a second note added. Had
    // ids or note numbers been kept, the last render would show usage-1 or a number other than 1.
    render_markdown("# Usage\n\nB[^n] C[^m].\n\n[^m]: M.\n[^n]: N.\n");
    const RenderResult again = render_markdown(markdown);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again.toc, std::vector<TocEntry>{entry(1, "usage", "Usage")});
    EXPECT_THAT(again.html, HasSubstr("<a href=\"#fn-n\" id=\"fnref-n\" data-footnote-ref>1</a>"));
}

// The window renders a reload on a thread of its own while an open renders on the GUI thread:
// the same page on each thread, whatever the other is doing. Every part of the page that has
// state of its own is here: extensions' inline syntax, coloured code in several languages
// (their definitions loading on each thread), tables, footnotes, emoji.
TEST(RendererCalls, RendersOnSeveralThreadsAtOnceAsOnOne) {
    std::string markdown =
        read_file(std::filesystem::path(FOLVANE_TEST_FIXTURES) / "renderer" / "features.md");
    // The counter goes into the headings, links, table cells and code, so the parts differ and
    // text that strays from one part to another makes the result unequal.
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        markdown += "\n## Part " + n + "\n\nSome ~~struck~~ text, www.example.org/" + n +
                    " and :tada: in *part* " + n + ".\n\n| a | b |\n|---|---|\n| ~~x~~ | " + n +
                    " |\n\n```python\ndef f(x):\n    return \"s\" + str(x)  # " + n +
                    "\n```\n\n```cpp\nint main() { return " + n + "; }\n```\n\n" +
                    "```console\n$ ls -l /tmp\ntotal " + n + "\n```\n\n```yaml\nkey: value " + n +
                    "\n```\n";
    }
    // Made on the test's own thread before the others start, so it is the result of a render with
    // nothing running beside it.
    const RenderResult reference = render_markdown(markdown);
    // Checked quietly: the page is too long to print.
    ASSERT_NE(reference.html.find("<s>struck</s>"), std::string::npos);
    // In a table cell the strikethrough comes out as del, while in a paragraph it is s. Both are
    // required here, so the comparison below covers both paths.
    ASSERT_NE(reference.html.find("<del>x</del>"), std::string::npos);
    ASSERT_NE(reference.html.find("<font color=\"#116329\">key</font>"), std::string::npos);

    constexpr int THREADS = 4;
    constexpr int RENDERS = 4;
    std::atomic<int> waiting{THREADS};
    // Sized before any thread starts and never resized afterwards. Each thread appends to its own
    // inner vector, so no lock is needed.
    std::vector<std::vector<RenderResult>> results(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The index is captured by value because the loop changes it while the threads run; the
        // rest is captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            // All start together, so the first loads of the definitions overlap too.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            for (int r = 0; r < RENDERS; ++r) results[t].push_back(render_markdown(markdown));
        });
    }
    // Every thread must be finished before the results are read, and before the locals they refer
    // to go away.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < THREADS; ++t) {
        for (int r = 0; r < RENDERS; ++r) {
            // Compares inside EXPECT_TRUE so that a failure names the thread and the render
            // without printing two long pages.
            EXPECT_TRUE(results[t][r] == reference) << "thread " << t << ", render " << r;
        }
    }
}

TEST(RendererCalls, AwkwardInputStillGivesAPage) {
    struct Case {
        const char* name;
        std::string markdown;
    };
    // The length 11 is given for the NUL row because a plain literal would end at its first NUL,
    // after three characters.
    const Case cases[] = {
        {"invalid UTF-8", "# Bad \xff\xfe bytes\n\ntext \xc3\n"},
        {"NUL bytes", std::string("# A\0B\n\nx\0y\n", 11)},
        {"deep block quotes", std::string(5000, '>') + " deep\n"},
        {"deep lists",
         [] {
             std::string s;
             // Item i is indented by 2 * i spaces, so each one nests in the item before it and the
             // last of the 500 starts after 998 spaces.
             for (int i = 0; i < 500; ++i)
                 s += std::string(static_cast<size_t>(i) * 2, ' ') + "- x\n";
             return s;
         }()},
        {"unclosed fence", "```cpp\nint x;\n"},
        {"unclosed raw HTML", "<table><tr><td>cell\n\n# After\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderResult result = render_markdown(c.markdown);
        // Only the wrapper and the match between tree and ids are checked, because what the body
        // should hold for such input is left open here.
        EXPECT_TRUE(result.html.starts_with(PAGE_HEAD));
        EXPECT_TRUE(result.html.ends_with(PAGE_TAIL));
        expect_toc_matches_page(result);
    }
}

TEST(RendererCalls, InvalidUtf8BecomesReplacementCharacters) {
    const RenderResult result = render_markdown("# Bad \xff here\n");
    // The broken byte becomes U+FFFD, which stays in the title but is dropped from the id. The
    // spaces on either side of it remain as two hyphens.
    EXPECT_EQ(result.toc, std::vector<TocEntry>{entry(1, "bad--here", "Bad \uFFFD here")});

    // cmark-gfm alone drops the label of a "[^" whose "]" is on a later line, and can leave
    // half a character behind.
    const struct {
        // Where a letter such as C follows a byte escape, the literal is split, since C is a
        // hexadecimal digit and would be read as part of the escape.
        const char* markdown;
        const char* paragraph;
    } openers[] = {
        {"[^\n\xC6"
         "C]",
         "<p>[^\n\uFFFDC]</p>"},
        {"[^ab\ncd] x", "<p>[^ab\ncd] x</p>"},
        {"x [^11\n1 y]", "<p>x [^11\n1 y]</p>"},
        {"- a\n  - b\n    - [^c\n      d]", "<li>\n[^c\nd]\n</li>"},
        {"[^a [x] b\nc]", "<p>[^a [x] b\nc]</p>"},
    };
    for (const auto& opener : openers) {
        const std::string page = render_markdown(opener.markdown).html;
        EXPECT_NE(page.find(opener.paragraph), std::string::npos) << page;
    }
}

}  // namespace

namespace {

// Of the bytes above 0x7F in this input, only the pair C3 A8 forms a valid character. The literals
// are split wherever a digit or a letter from A to F follows an escape.
TEST(RendererCalls, PageStaysValidUtf8WhereTheConverterCutsACharacter) {
    // cmark-gfm drops text here and cuts the replacement of a broken byte in half.
    const std::string page = render_markdown(
                                 "[[\\^-\xC3\xC3\xC3\xA8^\xC3\xC3"
                                 "A\xC3\xC3\xC3\xC3"
                                 "11\xC6\n\x19\xC6"
                                 "C]\xC6"
                                 "C]")
                                 .html;
    // Checks the encoding alone, not the wording: Qt and other readers of the page need whole
    // characters, whatever text remains.
    EXPECT_TRUE(folvane::is_valid_utf8(page)) << page;
}

}  // namespace
