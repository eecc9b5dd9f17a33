// The matches the find bar counts and steps over: the page's, and those of its closed sections.

#include <gtest/gtest.h>

#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "find_matches.h"
#include "renderer.h"

namespace {

// The count must agree with the viewer's own search, whatever the page holds.
TEST(PageMatchesTest, FindsWhatTheViewersSearchFinds) {
    struct Case {
        const char* name;
        const char* html;
        const char* needle;
        bool match_case;
    };
    const std::vector<Case> cases = {
        {"case-blind over spellings", "<p>Beta beta BETA</p>", "beta", false},
        {"exact case", "<p>Beta beta BETA</p>", "beta", true},
        {"non-breaking space reads as a space", "<p>a&nbsp;b a b</p>", "a b", false},
        {"no match across paragraphs", "<p>ab</p><p>cd</p>", "bc", false},
        {"no match across a line break", "<p>ab<br>cd</p>", "bc", false},
        {"overlapping text counts as stepping visits it", "<p>aaaaa</p>", "aa", false},
        {"table cells and list items",
         "<table><tr><td>x1</td><td>x2</td></tr></table><ul><li>x3</li></ul>", "x", false},
        {"accented letters", "<p>\u00c9t\u00e9 \u00e9t\u00e9</p>", "\u00e9t\u00e9", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QTextDocument page;
        page.setHtml(QString::fromUtf8(row.html));
        const QString needle = QString::fromUtf8(row.needle);
        QTextDocument::FindFlags flags;
        if (row.match_case) flags |= QTextDocument::FindCaseSensitively;
        std::vector<int> expected;
        for (QTextCursor at = page.find(needle, 0, flags); !at.isNull();
             at = page.find(needle, at, flags))
            expected.push_back(at.selectionStart());

        PageMatches matches;
        matches.update(page, needle, row.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive);
        EXPECT_EQ(matches.starts(), expected);
        if (!expected.empty()) {
            EXPECT_EQ(matches.number_of(expected.back()), int(expected.size()));
        }
    }
}

TEST(PageMatchesTest, ClosedSectionsCountInPageOrderAfterTheirSummaryLine) {
    QTextDocument page;
    page.setHtml(
        "<p>kiwi first</p>"
        "<p><a href=\"s:0\">kiwi summary</a></p>"
        "<p>kiwi after</p>"
        "<p><a href=\"s:1\">summary</a> and a kiwi on its line</p>"
        "<p><a href=\"s:2\">summary of none</a></p>");
    const QString text = page.toRawText();
    std::vector<int> on_page;
    for (qsizetype at = text.indexOf("kiwi"); at >= 0; at = text.indexOf("kiwi", at + 1))
        on_page.push_back(static_cast<int>(at));
    ASSERT_EQ(on_page.size(), 4u);

    PageMatches matches;
    matches.set_closed_sections({{"s:0", "<p>Kiwi and kiwi</p>"},
                                 {"s:1", "<ul><li>kiwi</li></ul>"},
                                 {"s:2", "<p>none</p>"},
                                 {"s:9", "<p>kiwi, but its line is not on the page</p>"}});
    matches.update(page, "kiwi", Qt::CaseInsensitive);
    // Each section's matches follow everything on its summary line, before the next block.
    const std::vector<std::pair<int, QString>> in_order = {
        {on_page[0], {}}, {on_page[1], {}}, {-1, "s:0"}, {-1, "s:0"},
        {on_page[2], {}}, {on_page[3], {}}, {-1, "s:1"},
    };
    ASSERT_EQ(matches.total(), in_order.size());
    for (std::size_t number = 1; number <= in_order.size(); ++number) {
        SCOPED_TRACE(number);
        const PageMatches::Match match = matches.match(number);
        EXPECT_EQ(match.start, in_order[number - 1].first);
        EXPECT_EQ(match.section_link, in_order[number - 1].second);
        if (match.start >= 0) {
            EXPECT_EQ(matches.number_of(match.start), static_cast<int>(number));
            EXPECT_EQ(matches.matches_before(match.start), number - 1);
        }
    }
    EXPECT_EQ(matches.matches_before(page.characterCount()), in_order.size());

    // The sections belong to the page: a new one has none until they are set.
    matches.page_changed();
    matches.update(page, "kiwi", Qt::CaseInsensitive);
    EXPECT_EQ(matches.total(), on_page.size());
}

// The matches counted in a closed details block are those the page shows once it is open,
// whatever the block holds, so that the number of each match stays as the block opens.
TEST(PageMatchesTest, AClosedBlockCountsWhatItShowsOnceOpen) {
    const char* const document =
        "Intro kiwi.\n\n"
        "<details>\n<summary>Fruit</summary>\n\n"
        "## Kiwi heading\n\n"
        "A kiwi with <kbd>kiwi</kbd> keys, `kiwi` code and **kiwi** strong.\n\n"
        "- kiwi in a list\n- [ ] kiwi task\n\n"
        "| fruit | note |\n|---|---|\n| kiwi | green kiwi |\n\n"
        "```sh\n$ echo kiwi\nkiwi\n```\n\n"
        "> [!NOTE]\n> A kiwi note.\n\n"
        "<p align=\"center\">kiwi in raw HTML</p>\n\n"
        "Kiwi :+1: ~~kiwi~~ and a footnote.[^k]\n\n"
        "[^k]: The kiwi footnote.\n\n"
        "</details>\n\n"
        "<details><summary>Inline</summary>Raw kiwi, <i>kiwi</i></details>\n\n"
        "Outro kiwi.\n";
    const auto page_of = [](const std::string& html) {
        auto page = std::make_unique<QTextDocument>();
        page->setHtml(QString::fromStdString(html));
        return page;
    };
    const folvane::renderer::RenderResult closed = folvane::renderer::render_markdown(document);
    ASSERT_EQ(closed.closed_details.size(), 2u);
    const std::vector<int> both = {0, 1};
    const auto open_page =
        page_of(folvane::renderer::render_with_details_toggled(document, "", both).html);
    const auto closed_page = page_of(closed.html);
    for (const char* needle :
         {"kiwi", "kiwi ", " kiwi", "KIWI", "green", "echo", "note", "\U0001F44D"}) {
        SCOPED_TRACE(needle);
        PageMatches counted;
        std::vector<ClosedSection> sections;
        for (const auto& block : closed.closed_details) {
            sections.push_back(
                {QString::fromStdString(std::string(folvane::renderer::DETAILS_LINK_SCHEME) + ':' +
                                        std::to_string(block.number)),
                 QString::fromStdString(block.body_html)});
        }
        counted.set_closed_sections(std::move(sections));
        counted.update(*closed_page, QString::fromUtf8(needle), Qt::CaseInsensitive);
        PageMatches shown;
        shown.update(*open_page, QString::fromUtf8(needle), Qt::CaseInsensitive);
        EXPECT_GT(shown.total(), 0u);
        EXPECT_EQ(counted.total(), shown.total());
        EXPECT_LT(counted.starts().size(), shown.total());
    }
}

}  // namespace
