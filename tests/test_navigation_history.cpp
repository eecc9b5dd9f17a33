/*
 * Checks a back and forward history of opened documents, where push and move both take the scroll
 * offset of the page being left and store it on that entry, so that a later peek returns it.
 */
#include <gtest/gtest.h>


#include "navigation_history.h"
#include "window_test_support.h"

namespace {

using folvane::NavigationHistory;
using namespace window_test;

// --- History -------------------------------------------------------------------------------

TEST(NavigationHistory, WalksBackAndForwardWithTheScrollEachEntryWasLeftAt) {
    NavigationHistory history;
    EXPECT_FALSE(history.can_go_back());
    history.push("a.md", 0.0);
    history.push("b.md", 150.0);  // a.md left at 150
    history.push("c.md", 20.0);   // b.md left at 20
    ASSERT_FALSE(history.can_go_forward());

    const auto back = history.peek(-1);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->path, "b.md");
    EXPECT_EQ(back->scroll_y, 20.0);
    // The offset belongs to the entry being left, not the one arrived at: c.md gets 999 and b.md,
    // at index 1, becomes current.
    history.move(-1, 999.0);  // c.md left at 999
    EXPECT_EQ(history.peek(-1)->scroll_y, 150.0);
    EXPECT_EQ(history.peek(1)->path, "c.md");
    EXPECT_EQ(history.peek(1)->scroll_y, 999.0);
    // From index 1 of three entries, two steps either way land outside the list, so peek gives an
    // empty optional.
    EXPECT_FALSE(history.peek(-2).has_value());
    EXPECT_FALSE(history.peek(2).has_value());

    // Opening a document from the middle drops what lay ahead.
    history.push("d.md", 33.0);
    ASSERT_EQ(history.entries().size(), 3u);
    EXPECT_EQ(history.entries()[1].path, "b.md");
    EXPECT_EQ(history.entries()[1].scroll_y, 33.0);
    EXPECT_EQ(history.entries()[2].path, "d.md");
    EXPECT_FALSE(history.can_go_forward());

    // A step past either end changes nothing.
    history.move(5, 1.0);
    EXPECT_EQ(history.current_index(), 2u);
}

TEST(NavigationHistory, KeepsOnlyTheNewestEntries) {
    NavigationHistory history;
    for (std::size_t i = 0; i < NavigationHistory::MAX_ENTRIES + 5; ++i)
        history.push(std::to_string(i) + ".md", 0.0);
    ASSERT_EQ(history.entries().size(), NavigationHistory::MAX_ENTRIES);
    // Five pushes over the limit drop the five oldest, 0.md to 4.md.
    EXPECT_EQ(history.entries().front().path, "5.md");
    // The index stays on the last slot rather than counting pushes, or it would point past the
    // end.
    EXPECT_EQ(history.current_index(), NavigationHistory::MAX_ENTRIES - 1);
}

}  // namespace
