#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "config.h"
#include "document_watcher.h"
#include "staged_relayout.h"
#include "utf8_path.h"
#include "window_test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

using namespace window_test;

// --- Live reload ---------------------------------------------------------------------------

TEST_F(NavigationTest, AChangedFileIsShownAgainWhereTheReaderWas) {
    const QString path = write("live.md", long_document(4, 150));
    const QString other = write("other.md", "# Other\n");
    auto window = make_window(true);
    window->load_file(path);
    select_contents_row(*window, QStringLiteral("Section 3"));
    const QString section_3 = selected_anchor(*window);
    ASSERT_FALSE(section_3.isEmpty());
    const int position = scroll_bar(*window)->value();
    ASSERT_GT(position, 0);
    // Someone else's open moves another file to the front; a reload must not write it back.
    folvane::config::add_recent(other.toStdString());

    const struct {
        const char* name;
        std::function<void(const QByteArray&)> save;
    } saves[] = {
        {"rewritten in place", [&](const QByteArray& text) { write("live.md", text); }},
        {"replaced by rename",
         [&](const QByteArray& text) {
             replace_by_rename(path, text, documents.filePath("live.md.tmp"));
         }},
        {"replaced by rename again",
         [&](const QByteArray& text) {
             replace_by_rename(path, text, documents.filePath(".live.md.swp"));
         }},
        {"rewritten in place after the renames",
         [&](const QByteArray& text) { write("live.md", text); }},
    };
    int version = 0;
    for (const auto& row : saves) {
        const QByteArray marker = "Version " + QByteArray::number(++version) + " of the text.";
        row.save(marker + "\n\n" + long_document(4, 150));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return page_contains(*window, marker); }, RELOAD_TIMEOUT_MS))
            << row.name;
        EXPECT_EQ(scroll_bar(*window)->value(), position) << row.name;
        EXPECT_EQ(selected_anchor(*window), section_3) << row.name;
    }
    EXPECT_EQ(window->windowTitle(), QStringLiteral("live.md \u2014 Folvane"));
    EXPECT_EQ(folvane::config::load_recent().front(), resolved(other));
    EXPECT_TRUE(desktop.critical.isEmpty());
}

// A page of several megabytes is imported over several turns: the one shown stays on screen
// and whole meanwhile, and no single turn holds most of the reload's work.
TEST_F(NavigationTest, ALargeChangedFileIsImportedOverSeveralTurns) {
    const QByteArray body = long_document(4, 40'000);
    const QString path = write("large.md", "Old text.\n\n" + body);
    auto window = make_window(true);
    window->load_file(path);
    QTest::qWait(100);
    scroll_bar(*window)->setValue(scroll_bar(*window)->maximum() / 3);
    const int position = scroll_bar(*window)->value();
    ASSERT_GT(position, 0);
    const QTextDocument* const shown = window->viewer->document();
    const int revision = shown->revision();
    const auto reloaded = [&] {
        return window->viewer->document() != shown || shown->revision() != revision;
    };

    write("large.md", "New text.\n\n" + body);
    QElapsedTimer waited;
    waited.start();
    double longest_ms = 0.0, busy_ms = 0.0;
    bool old_page_kept_after_work = false;
    while (!reloaded() && waited.elapsed() < 60'000) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        const double ms = static_cast<double>(turn.nsecsElapsed()) / 1e6;
        if (ms < 10.0) continue;  // idle turns, and the watcher's waiting
        busy_ms += ms;
        longest_ms = std::max(longest_ms, ms);
        if (!reloaded() && page_contains(*window, "Old text.")) old_page_kept_after_work = true;
    }
    ASSERT_TRUE(reloaded());
    EXPECT_TRUE(page_contains(*window, "New text."));
    EXPECT_FALSE(page_contains(*window, "Old text."));
    EXPECT_TRUE(page_contains(*window, "Paragraph 39999 of section 4."));
    // Far down the new page is laid out down to the place over more turns.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !folvane::StagedRelayout::of(*window->viewer).busy(); }, 20000));
    EXPECT_EQ(scroll_bar(*window)->value(), position);
    EXPECT_TRUE(old_page_kept_after_work);
    EXPECT_LT(longest_ms, 0.6 * busy_ms) << "longest turn " << longest_ms << " ms of " << busy_ms;
}

// An open while a large reload is still being imported wins: the import is dropped, not
// swapped in over the document opened.
TEST_F(NavigationTest, AnOpenDropsALargeReloadStillBeingImported) {
    const QByteArray body = long_document(4, 40'000);
    const QString path = write("large.md", "Old text.\n\n" + body);
    const QString other = write("other.md", "# Other\n\nOther text.\n");
    auto window = make_window(true);
    window->load_file(path);
    const QTextDocument* const shown = window->viewer->document();
    const int revision = shown->revision();

    auto* const watcher = window->findChild<folvane::DocumentWatcher*>();
    ASSERT_NE(watcher, nullptr);
    // Told after the window, so by then the change is rendered and its import under way.
    QSignalSpy changed(watcher, &folvane::DocumentWatcher::changed);
    write("large.md", "New text.\n\n" + body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 60'000));
    ASSERT_EQ(window->viewer->document(), shown);
    ASSERT_EQ(shown->revision(), revision);

    window->load_file(other);
    ASSERT_TRUE(page_contains(*window, "Other text."));
    // Longer than the whole staged import takes.
    QTest::qWait(5000);
    EXPECT_TRUE(page_contains(*window, "Other text."));
    EXPECT_FALSE(page_contains(*window, "New text."));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("other.md \u2014 Folvane"));
}

// A document that takes a while to render is read and rendered on another thread: the turn
// that noticed the change ends with the page as it was, and the new page and Contents come once
// events run, at the reader's place and Contents row. Small enough for its page to be imported
// at once, so only the render is apart.
TEST_F(NavigationTest, ALargeChangedFileRendersWhileThePageShownStaysInUse) {
    const QByteArray body = long_document(4, 3000);
    ASSERT_GT(body.size(), 300 * 1024);
    const QString path = write("large.md", body);
    auto window = make_window(true);
    window->load_file(path);
    select_contents_row(*window, QStringLiteral("Section 3"));
    const QString section_3 = selected_anchor(*window);
    const int position = scroll_bar(*window)->value();
    ASSERT_GT(position, 0);

    auto* const watcher = window->findChild<folvane::DocumentWatcher*>();
    ASSERT_NE(watcher, nullptr);
    struct {
        bool told = false;
        bool new_page = false;
        bool old_page_whole = false;
        int contents_rows = -1;
    } after_show;
    // Connected after the window, so the window's show has returned when this runs.
    QObject::connect(watcher, &folvane::DocumentWatcher::changed, window.get(), [&] {
        if (std::exchange(after_show.told, true)) return;
        after_show.new_page = page_contains(*window, "Appended text.");
        after_show.old_page_whole = page_contains(*window, "Paragraph 2999 of section 4.");
        after_show.contents_rows = window->toc_tree->topLevelItemCount();
    });
    write("large.md", body + "# Appended\n\nAppended text.\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return after_show.told; }, 60'000));
    EXPECT_FALSE(after_show.new_page);
    EXPECT_TRUE(after_show.old_page_whole);
    EXPECT_EQ(after_show.contents_rows, 4);

    ASSERT_TRUE(QTest::qWaitFor([&] { return page_contains(*window, "Appended text."); }, 60'000));
    EXPECT_EQ(window->toc_tree->topLevelItemCount(), 5);
    EXPECT_EQ(scroll_bar(*window)->value(), position);
    EXPECT_EQ(selected_anchor(*window), section_3);
    EXPECT_TRUE(desktop.critical.isEmpty());
}

// An open while a large reload is still rendering wins: the render is never shown. Closing the
// window while one renders leaves it to finish alone, and nothing is delivered to the window gone.
TEST_F(NavigationTest, AnOpenOrAClosedWindowDropsALargeReloadStillRendering) {
    const QByteArray body = long_document(4, 3000);
    const QString path = write("large.md", "Old text.\n\n" + body);
    const QString other = write("other.md", "# Other\n\nOther text.\n");
    auto window = make_window(true);
    window->load_file(path);
    auto* const watcher = window->findChild<folvane::DocumentWatcher*>();
    ASSERT_NE(watcher, nullptr);
    QSignalSpy changed(watcher, &folvane::DocumentWatcher::changed);
    write("large.md", "New text.\n\n" + body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 60'000));
    ASSERT_TRUE(page_contains(*window, "Old text."));

    window->load_file(other);
    ASSERT_TRUE(page_contains(*window, "Other text."));
    // Longer than the render takes.
    QTest::qWait(2000);
    EXPECT_TRUE(page_contains(*window, "Other text."));
    EXPECT_FALSE(page_contains(*window, "New text."));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("other.md \u2014 Folvane"));
    EXPECT_EQ(window->toc_tree->topLevelItemCount(), 1);

    window->load_file(path);
    auto* const watcher_again = window->findChild<folvane::DocumentWatcher*>();
    QSignalSpy changed_again(watcher_again, &folvane::DocumentWatcher::changed);
    write("large.md", "Newer text.\n\n" + body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed_again.count() > 0; }, 60'000));
    window.reset();
    QTest::qWait(500);
}

TEST_F(NavigationTest, AVanishedOrHalfWrittenFileKeepsThePageUntilItIsBack) {
    const QString path = write("live.md", "# Live\n\nfirst\n");
    auto window = make_window(true);
    window->load_file(path);
    const auto titled_gone = [&] {
        return window->title_label->text() == QStringLiteral("live.md (deleted)") &&
               window->windowTitle() == QStringLiteral("live.md (deleted) \u2014 Folvane");
    };

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(QTest::qWaitFor(titled_gone, RELOAD_TIMEOUT_MS))
        << window->title_label->text().toStdString();
    EXPECT_TRUE(page_contains(*window, QStringLiteral("first")));

    write("live.md", "# Live\n\nback again\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page_contains(*window, QStringLiteral("back again")); }, RELOAD_TIMEOUT_MS));
    EXPECT_EQ(window->title_label->text(), QStringLiteral("live.md"));

    // Moved to another folder: gone from where it was shown.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::rename(path, elsewhere.filePath(QStringLiteral("live.md"))));
    EXPECT_TRUE(QTest::qWaitFor(titled_gone, RELOAD_TIMEOUT_MS))
        << window->title_label->text().toStdString();
    EXPECT_TRUE(page_contains(*window, QStringLiteral("back again")));
    ASSERT_TRUE(QFile::rename(elsewhere.filePath(QStringLiteral("live.md")), path));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->title_label->text() == QStringLiteral("live.md"); },
                        RELOAD_TIMEOUT_MS));

    // Caught between two writes of a save: not UTF-8 yet. No error box; the next change wins.
    write("live.md", "# Live\n\ncaf\xE9");
    QTest::qWait(3 * folvane::DocumentWatcher::DEBOUNCE_MS);
    EXPECT_TRUE(page_contains(*window, QStringLiteral("back again")));
    write("live.md", "# Live\n\ncaf\xC3\xA9 complete\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page_contains(*window, QString::fromUtf8("caf\xC3\xA9 complete")); },
        RELOAD_TIMEOUT_MS));
    EXPECT_TRUE(desktop.critical.isEmpty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("live.md \u2014 Folvane"));
}

#if !defined(_WIN32)
// Another program swaps the path for things a reader must not block on or read to the end.
TEST_F(NavigationTest, AFileSwappedForAPipeOrAnEndlessFileKeepsThePage) {
    const QString path = write("live.md", "# Live\n\nfirst\n");
    auto window = make_window(true);
    window->load_file(path);
    const auto swap_in = [&](const std::function<void(const std::filesystem::path&)>& make) {
        const auto temporary = folvane::path_from_utf8(documents.filePath("swap").toStdString());
        make(temporary);
        std::filesystem::rename(temporary, folvane::path_from_utf8(path.toStdString()));
        QTest::qWait(3 * folvane::DocumentWatcher::DEBOUNCE_MS);
        EXPECT_TRUE(page_contains(*window, QStringLiteral("first")));
    };
    swap_in([](const auto& file) { std::filesystem::create_symlink("/proc/self/pagemap", file); });
    swap_in([](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); });
    swap_in([](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); });

    replace_by_rename(path, "# Live\n\nback again\n", documents.filePath("swap"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page_contains(*window, QStringLiteral("back again")); }, RELOAD_TIMEOUT_MS));
    EXPECT_TRUE(desktop.critical.isEmpty());
}
#endif

TEST_F(NavigationTest, OnlyTheShownDocumentIsWatched) {
    const QString first = write("first.md", "# First\n");
    const QString second = write("second.md", "# Second\n");
    auto window = make_window(true);
    window->load_file(first);
    window->load_file(second);
    write("first.md", "# First, edited\n");
    QTest::qWait(3 * folvane::DocumentWatcher::DEBOUNCE_MS);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("second.md \u2014 Folvane"));
    EXPECT_TRUE(page_contains(*window, QStringLiteral("Second")));
}

TEST_F(WindowTest, WatcherReportsABurstOfWritesOnce) {
    const QString path = write("doc.md", "start\n");
    folvane::DocumentWatcher watcher;
    watcher.watch(path);
    QSignalSpy changed(&watcher, &folvane::DocumentWatcher::changed);

    // An editor saving in steps: truncate, write in pieces, touch up.
    QElapsedTimer since_last_write;
    qint64 longest_gap = 0;
    for (int step = 0; step < 6; ++step) {
        if (step > 0) longest_gap = std::max(longest_gap, since_last_write.elapsed());
        write("doc.md", "part " + QByteArray::number(step) + "\n");
        since_last_write.start();
        QTest::qWait(40);  // well inside the quiet time
    }
    if (longest_gap >= folvane::DocumentWatcher::DEBOUNCE_MS)
        GTEST_SKIP() << "the machine stalled " << longest_gap << " ms between two writes";
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, RELOAD_TIMEOUT_MS));
    QTest::qWait(3 * folvane::DocumentWatcher::DEBOUNCE_MS);
    EXPECT_EQ(changed.count(), 1);

    // Other files in the folder come and go without a word.
    write("neighbour.md", "x\n");
    QFile::remove(documents.filePath("neighbour.md"));
    QTest::qWait(3 * folvane::DocumentWatcher::DEBOUNCE_MS);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(WindowTest, WatcherStillReportsAFileThatNeverStopsChanging) {
    const QString path = write("log.md", "start\n");
    folvane::DocumentWatcher watcher;
    watcher.watch(path);
    QSignalSpy changed(&watcher, &folvane::DocumentWatcher::changed);

    QElapsedTimer clock;
    clock.start();
    int reported_after_ms = -1;
    for (int line = 0; clock.elapsed() < 3 * folvane::DocumentWatcher::MAX_DELAY_MS; ++line) {
        write("log.md", "line " + QByteArray::number(line) + "\n");
        QTest::qWait(folvane::DocumentWatcher::DEBOUNCE_MS / 4);
        if (reported_after_ms < 0 && changed.count() > 0)
            reported_after_ms = static_cast<int>(clock.elapsed());
    }
    ASSERT_GE(reported_after_ms, 0) << "no report while the writes went on";
    EXPECT_LE(reported_after_ms, 2 * folvane::DocumentWatcher::MAX_DELAY_MS);
    EXPECT_GE(changed.count(), 2);
}

}  // namespace
