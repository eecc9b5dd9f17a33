// The keys of the remembered view and the page theme: stored beside the session's, kept by
// every other write, and never able to lose the others.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "store_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace config = folvane::config;
using store_test::StoreTest;
using store_test::text;

// ---- the view's keys -----------------------------------------------------------------------

TEST_F(StoreTest, ViewKeysAreWrittenOnceSetAndKeptByEveryOtherWrite) {
    // One line of JSON without page_theme or a view key, so the reads below must fall back to
    // defaults. Its layout also differs from the indented form a write produces, so an unwanted
    // rewrite would show even with equal values.
    const std::string three_keys =
        "{\"reopen_on_startup\": false, \"last_file\": \"\", "
        "\"last_scroll_y\": 0}";
    write_store_file("settings.json", three_keys);
    EXPECT_EQ(config::get_page_theme(), "follow_desktop");
    EXPECT_EQ(config::load_window_view(), config::WindowView{});
    EXPECT_EQ(read_store_file("settings.json"), three_keys) << "reading never rewrites";

    // The exact text matters: the old keys keep their order, the new one is appended, and no view
    // key appears with a default value.
    config::set_page_theme("dark");
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": false,\n"
                                                     "  \"last_file\": \"\",\n"
                                                     "  \"last_scroll_y\": 0,\n"
                                                     "  \"page_theme\": \"dark\"\n"
                                                     "}"))
        << "nothing else in the file changes";

    const config::WindowView view{.zoom = -2.0,
                                  .contents_shown = false,
                                  .contents_width = 310,
                                  .x = -1200,
                                  .y = 40,
                                  .width = 900,
                                  .height = 640,
                                  .maximized = true};
    // The view and the theme are stored before the session and the reopen flag go into the same
    // file. A writer that rebuilt it from its own keys alone would lose them here.
    config::save_window_view(view);
    const std::string doc = document("doc.md");
    config::save_last_session(doc, 12.0);
    config::set_reopen_on_startup(true);
    config::add_recent(doc);
    EXPECT_EQ(config::get_page_theme(), "dark");
    EXPECT_EQ(config::load_window_view(), view);
    EXPECT_EQ(config::load_last_session(), std::pair(doc, 12.0));
    EXPECT_TRUE(config::get_reopen_on_startup());

    // Saving has to merge: zoom goes from -2.0 to 1.0 while the stored x of -1200 and the rest
    // stay, so the expected view is a copy with one field changed.
    config::WindowView zoom_only;
    zoom_only.zoom = 1.0;
    config::save_window_view(zoom_only);  // only what is set is written
    config::WindowView changed = view;
    changed.zoom = 1.0;
    EXPECT_EQ(config::load_window_view(), changed);
}

TEST_F(StoreTest, ViewValuesOfTheWrongTypeAreDroppedAndTheOthersKept) {
    // page_theme is pasted into the file as it stands, so a row can hold a number or null; string
    // rows carry their own quotes.
    struct Row {
        const char* name;
        std::string page_theme;  // JSON text
        std::string expected;
    };
    const Row rows[] = {
        {"dark", "\"dark\"", "dark"},
        {"light", "\"light\"", "light"},
        {"an unknown word", "\"sepia\"", "follow_desktop"},
        {"letter case differs", "\"Dark\"", "follow_desktop"},
        {"a number", "1", "follow_desktop"},
        {"null", "null", "follow_desktop"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_store_file("settings.json",
                         "{\"reopen_on_startup\": false, \"page_theme\": " + row.page_theme +
                             ", \"zoom\": \"big\", \"contents_shown\": 1, \"contents_width\": "
                             "240.5, \"window_x\": -20, \"window_y\": 30, \"window_width\": 1e12,"
                             " \"window_height\": null, \"window_maximized\": true}");
        EXPECT_EQ(config::get_page_theme(), row.expected);
        EXPECT_FALSE(config::get_reopen_on_startup());
        // Only the three fields with usable stored values are set. Comparing whole views also
        // shows that 240.5 is not rounded, 1e12 is not clamped and null does not become 0.
        config::WindowView expected;
        expected.x = -20;
        expected.y = 30;
        expected.maximized = true;
        EXPECT_EQ(config::load_window_view(), expected);
    }
}

TEST_F(StoreTest, ViewValuesJsonCannotWriteAreNeverWrittenBackAsNull) {
    // 1e400 overflows a double, and NaN and Infinity are not JSON, yet the good keys around them
    // must survive.
    write_store_file("settings.json",
                     "{\"reopen_on_startup\": false, \"window_x\": 1e400, \"zoom\": NaN, "
                     "\"contents_width\": [Infinity], \"window_y\": 30}");
    // This write carries the other keys along, the step where a non-finite number could turn into
    // null. The input holds no null, so one found afterwards was made by the write.
    config::set_page_theme("dark");
    const std::string written = read_store_file("settings.json");
    EXPECT_EQ(written.find("null"), std::string::npos) << written;
    EXPECT_FALSE(config::get_reopen_on_startup());
    config::WindowView expected;
    expected.y = 30;
    EXPECT_EQ(config::load_window_view(), expected);
    EXPECT_EQ(config::get_page_theme(), "dark");
}

}  // namespace
