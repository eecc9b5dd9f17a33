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
    // `html` and `needle` are UTF-8, since both are read with `fromUtf8`, so the accented row
    // reaches the search as real letters.
    struct Case {
        const char* name;
        const char* html;
        const char* needle;
        bool match_case;
    };
    // No row states its result: the viewer's search supplies it. In the overlap row, "aa" in
    // "aaaaa" is found at 0 and 2, because each search goes on from the end of the last match; a
    // scan advancing one character at a time would give 0, 1, 2 and 3.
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
        // Empty flags make `QTextDocument::find` ignore case, so the flag is added just for
        // exact-case rows.
        QTextDocument::FindFlags flags;
        if (row.match_case) flags |= QTextDocument::FindCaseSensitively;
        std::vector<int> expected;
        // Passing the cursor itself, not its position, makes Qt resume after the selected match. A
        // null cursor means nothing is left and ends the loop.
        for (QTextCursor at = page.find(needle, 0, flags); !at.isNull();
             at = page.find(needle, at, flags))
            expected.push_back(at.selectionStart());

        PageMatches matches;
        matches.update(page, needle, row.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive);
        EXPECT_EQ(matches.starts(), expected);
        if (!expected.empty()) {
            // Numbers start at 1, so the last match's number equals how many there are.
            EXPECT_EQ(matches.number_of(expected.back()), int(expected.size()));
        }
        // Counted in steps, a match may straddle where one step ends and the next begins.
        for (const qsizetype step : {1, 2, 3, 5}) {
            SCOPED_TRACE(step);
            PageMatches stepped;
            // Unlike `update`, which leaves a finished count, `begin` only starts one, and
            // `count_more` takes it further until it returns true.
            stepped.begin(page, needle, row.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive);
            // Holds the calls that left the count unfinished; the call that completes it isn't
            // added.
            int steps = 0;
            while (!stepped.count_more(step)) ++steps;
            EXPECT_EQ(stepped.starts(), expected);
            // A short page may be done in a single call, so more than one is demanded just where
            // the text is longer than two steps. "aaaaa" has 5 characters: steps of 1 and 2 are
            // checked, 3 and 5 are not.
            if (page.toRawText().size() > 2 * step) {
                EXPECT_GT(steps, 0);  // it took more than one
            }
        }
    }
}

// A step taken while the count is still going lands on the match the finished count would
// step to, from anywhere on the page, either way, however far the count has got.
TEST(PageMatchesTest, StepsWhileCountingLandWhereTheFinishedCountSteps) {
    QTextDocument page;
    page.setHtml(
        "<p>kiwi first</p>"
        "<p><a href=\"s:0\">kiwi summary</a></p>"
        "<p>kiwi after kiwikiwi</p>"
        "<p><a href=\"s:1\">summary</a> and a kiwi on its line</p>"
        "<p>last kiwi</p>");
    // These add three matches to the seven on the page: two after the second paragraph and one
    // after the fourth, which makes the ten asserted below.
    const std::vector<ClosedSection> sections = {{"s:0", "<p>Kiwi and kiwi</p>"},
                                                 {"s:1", "<ul><li>kiwi</li></ul>"}};
    const QString needle = QStringLiteral("kiwi");
    PageMatches finished;
    finished.set_closed_sections(sections);
    finished.update(page, needle, Qt::CaseInsensitive);
    ASSERT_EQ(finished.total(), 10u);
    // `characterCount()` includes the final paragraph separator, so the loop below also tries one
    // position past the last a cursor can take.
    const int length = page.characterCount();
    for (int position = 0; position <= length; ++position) {
        for (const bool backward : {false, true}) {
            const std::size_t before = finished.matches_before(position);
            const std::size_t total = finished.total();
            // Match numbers start at 1, so `before` is itself the number of the nearest match
            // behind. At position 24, where the third paragraph starts, four matches lie before:
            // back gives number 4, inside s:0, and forward gives number 5, at 24 itself. At 0,
            // back wraps to 10; past the last match, `10 % 10 + 1` wraps forward to 1.
            const PageMatches::Match expected =
                finished.match(backward ? (before == 0 ? total : before) : before % total + 1);
            // Zero leaves the count as `begin` made it. Steps of 7 then stop it at varied places,
            // within words and between them, up to the whole text.
            for (qsizetype counted = 0; counted <= length; counted += 7) {
                SCOPED_TRACE(testing::Message() << "from " << position << (backward ? " back" : "")
                                                << ", counted " << counted);
                // A new object for each case, because `step_from` may carry the count further
                // itself, as the absent text below shows, and that would spoil the next case.
                PageMatches counting;
                counting.set_closed_sections(sections);
                counting.begin(page, needle, Qt::CaseInsensitive);
                if (counted > 0) counting.count_more(counted);
                const PageMatches::Match landed = counting.step_from(position, backward);
                EXPECT_EQ(landed.start, expected.start);
                // A match in a closed section has no place on the page and its start is -1, so the
                // link is needed to tell which section was reached.
                EXPECT_EQ(landed.section_link, expected.section_link);
            }
        }
    }

    // The page's matches in a range, those beyond the count found by searching the text.
    PageMatches counting;
    counting.begin(page, needle, Qt::CaseInsensitive);
    counting.count_more(20);
    ASSERT_FALSE(counting.complete());
    const std::vector<int> all = finished.starts();
    // Both ends are included. The four matches start at 11, 24, 35 and 39, so the 20 asked of
    // `count_more` falls between the first and the second.
    EXPECT_EQ(counting.starts_between(all[1], all[4]),
              std::vector<int>(all.begin() + 1, all.begin() + 5));

    // A text the page doesn't hold: one step searches all that is left and ends the count.
    counting.begin(page, QStringLiteral("absent"), Qt::CaseInsensitive);
    counting.count_more(3);
    ASSERT_FALSE(counting.complete());
    // Here -1 means that nothing was found. A match in a closed section has that start too, so the
    // total is checked as well.
    EXPECT_EQ(counting.step_from(10, false).start, -1);
    EXPECT_TRUE(counting.complete());
    EXPECT_EQ(counting.total(), 0u);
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
    // Finds the page's matches without `PageMatches`. The search is case-sensitive, which suffices
    // because the capitalised spelling occurs just in a section's body.
    for (qsizetype at = text.indexOf("kiwi"); at >= 0; at = text.indexOf("kiwi", at + 1))
        on_page.push_back(static_cast<int>(at));
    ASSERT_EQ(on_page.size(), 4u);

    PageMatches matches;
    // Four matches on the page, two from s:0 and one from s:1 make seven; s:2 and s:9 add none.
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
        // `number_of` and `matches_before` take a page position, which section matches lack.
        if (match.start >= 0) {
            EXPECT_EQ(matches.number_of(match.start), static_cast<int>(number));
            // A match starting exactly at the position isn't counted as before it, which lets a
            // forward step land on it.
            EXPECT_EQ(matches.matches_before(match.start), number - 1);
        }
    }
    EXPECT_EQ(matches.matches_before(page.characterCount()), in_order.size());

    // The sections belong to the page: a new one has none until they are set.
    matches.page_changed();
    // Same page and same text, yet the total falls from seven to four, since `page_changed`
    // dropped the sections.
    matches.update(page, "kiwi", Qt::CaseInsensitive);
    EXPECT_EQ(matches.total(), on_page.size());
}

// The matches counted in a closed details block are those the page shows once it is open,
// whatever the block holds, so that the number of each match stays as the block opens.
TEST(PageMatchesTest, AClosedBlockCountsWhatItShowsOnceOpen) {
    // The blank lines inside the first block let its body be parsed as Markdown, while the second
    // stays raw HTML on one line. The kiwis outside both blocks are counted on the page itself.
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
    // Returns a pointer because a `QTextDocument`, being a `QObject`, can't be copied or moved.
    const auto page_of = [](const std::string& html) {
        auto page = std::make_unique<QTextDocument>();
        page->setHtml(QString::fromStdString(html));
        return page;
    };
    const folvane::renderer::RenderResult closed = folvane::renderer::render_markdown(document);
    ASSERT_EQ(closed.closed_details.size(), 2u);
    // The blocks' numbers, counted from 0. Both start closed, so toggling them opens them.
    const std::vector<int> both = {0, 1};
    const auto open_page =
        page_of(folvane::renderer::render_with_details_toggled(document, "", both).html);
    const auto closed_page = page_of(closed.html);
    // The needles with a space at one end test the whitespace around words and at block edges. The
    // last is the emoji that `:+1:` becomes, so it is found only in rendered text.
    for (const char* needle :
         {"kiwi", "kiwi ", " kiwi", "KIWI", "green", "echo", "note", "\U0001F44D"}) {
        SCOPED_TRACE(needle);
        PageMatches counted;
        std::vector<ClosedSection> sections;
        for (const auto& block : closed.closed_details) {
            // The link must equal the one on the block's summary line: a section whose link isn't
            // on the page counts for nothing, like s:9 above.
            sections.push_back(
                {QString::fromStdString(std::string(folvane::renderer::DETAILS_LINK_SCHEME) + ':' +
                                        std::to_string(block.number)),
                 QString::fromStdString(block.body_html)});
        }
        counted.set_closed_sections(std::move(sections));
        counted.update(*closed_page, QString::fromUtf8(needle), Qt::CaseInsensitive);
        PageMatches shown;
        shown.update(*open_page, QString::fromUtf8(needle), Qt::CaseInsensitive);
        // Without this, a needle missing from both pages would pass as 0 equal to 0.
        EXPECT_GT(shown.total(), 0u);
        EXPECT_EQ(counted.total(), shown.total());
        // Shows that part of the total comes from the closed blocks. "green", for one, stands only
        // inside the first block, so `starts()` is empty for it.
        EXPECT_LT(counted.starts().size(), shown.total());
    }
}

}  // namespace
