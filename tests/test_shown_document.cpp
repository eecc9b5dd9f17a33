/*
 * Drives the main window through load_file and checks what a reader would then see: page text,
 * Contents tree, titles, recent list, error box and scroll offset. The tests write their input
 * into the documents folder, build a window, load, and compare the widgets with the stored
 * configuration read back from disk. Odd but readable files and files that must be refused run as
 * parameter tables, one row per kind. The failure tests load a good document first, so a partly
 * applied load would show as a change. Where layout or deletion finishes later, the test has to
 * let the event loop run before it looks.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTextDocument>
#include <ostream>

#include "config.h"
#include "document_reader.h"
#include "unprivileged.h"
#include "window_test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#endif

namespace {

using folvane::MainWindow;
using namespace window_test;
using test_support::run_unprivileged;

// The scroll bar's maximum once the page is fully laid out and Qt has caught up with it.
int settled_maximum(const MainWindow& window) {
    window.viewer->document()->documentLayout()->documentSize();  // finishes the layout
    const QScrollBar* bar = window.viewer->verticalScrollBar();
    // Four equal readings in a row count as settled, so the wait is at least 4 × 25 ms = 100 ms.
    // One differing reading sets the count back to 0, and 200 rounds cap the wait at about five
    // seconds.
    int stable_rounds = 0;
    int last = bar->maximum();
    for (int round = 0; round < 200 && stable_rounds < 4; ++round) {
        QTest::qWait(25);
        stable_rounds = bar->maximum() == last ? stable_rounds + 1 : 0;
        last = bar->maximum();
    }
    // When the cap is reached first, the latest reading is returned as it is, so a range that
    // never settles shows up in the caller's comparison rather than as a hang.
    return last;
}

// --- Loading -------------------------------------------------------------------------------

TEST_F(WindowTest, LoadShowsTheDocumentAndRecordsIt) {
    const QString path = write("notes/Reading List.md", "# Books\n\nSome *text*.\n");
    auto window = make_window();
    window->load_file(path);

    EXPECT_TRUE(desktop.critical.isEmpty());
    // The asterisks are gone because this is the rendered text, not the Markdown source.
    EXPECT_TRUE(window->viewer->toPlainText().contains(QStringLiteral("Some text.")));
    ASSERT_EQ(window->toc_tree->topLevelItemCount(), 1);
    EXPECT_EQ(window->toc_tree->topLevelItem(0)->text(0), QStringLiteral("Books"));
    EXPECT_EQ(window->title_label->text(), QStringLiteral("Reading List.md"));
    EXPECT_EQ(window->title_label->toolTip(), path);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Reading List.md \u2014 Folvane"));
    // The search path is the document's own folder, which is what lets an image named relative to
    // the document be found.
    EXPECT_EQ(window->viewer->searchPaths(), QStringList{documents.filePath("notes")});
    EXPECT_EQ(window->viewer->document()->documentMargin(), 24);
    const auto recent = folvane::config::load_recent();
    ASSERT_FALSE(recent.empty());
    // The list stores the path in the form resolved() gives, so comparing with the plain path
    // could fail where the folder is reached through a link.
    EXPECT_EQ(recent.front(), resolved(path));
}

TEST_F(WindowTest, RelativeImageResolvesFromAnotherWorkingDirectory) {
    // Opened by a relative path, then the working directory changes: the image must still be
    // found, so the search path has to be absolute.
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral(FOLVANE_TEST_FIXTURES)));
    auto window = make_window(true);
    window->load_file(QStringLiteral("window/with_image.md"));
    ASSERT_TRUE(desktop.critical.isEmpty());
    ASSERT_TRUE(QDir::setCurrent(documents.path()));

    const QImage png(QStringLiteral(FOLVANE_TEST_FIXTURES "/window/images/dot.png"));
    // Without this check a missing fixture could let the comparison below pass with two null
    // images.
    ASSERT_FALSE(png.isNull());
    const QVariant loaded = window->viewer->loadResource(QTextDocument::ImageResource,
                                                         QUrl(QStringLiteral("images/dot.png")));
    // The viewer hands the image over decoded (fitted to the text column).
    EXPECT_EQ(loaded.value<QImage>().convertToFormat(png.format()), png);
}

TEST_F(WindowTest, AShortPageAfterALongOneIsShownLikeAnyOther) {
    // A page shorter than the one shown goes into a new document and the old one is deleted
    // once the viewer has repainted; nothing of that may show.
    auto window = make_window(true);
    window->load_file(write("long.md", long_document(6, 300)));
    // Scrolling to the very end first gives the later check for 0 its meaning: the new page has to
    // start at the top, not inherit a position.
    scroll_bar(*window)->setValue(settled_maximum(*window));
    // QPointer turns null when its object is deleted, so the test can watch the old document go
    // without touching freed memory.
    const QPointer<QTextDocument> long_page = window->viewer->document();

    window->load_file(QStringLiteral(FOLVANE_TEST_FIXTURES "/window/with_image.md"));
    ASSERT_TRUE(desktop.critical.isEmpty());
    QTextDocument* page = window->viewer->document();
    EXPECT_EQ(window->viewer->toPlainText().trimmed().left(7), QStringLiteral("Picture"));
    EXPECT_EQ(page->documentMargin(), 24);
    EXPECT_EQ(page->defaultFont(), window->viewer->font());
    EXPECT_EQ(scroll_bar(*window)->value(), 0);
    EXPECT_GE(anchor_position(*page, QStringLiteral("picture")), 0);
    const QImage dot(QStringLiteral(FOLVANE_TEST_FIXTURES "/window/images/dot.png"));
    // Asked of the document itself, not the viewer. An image that was not found would give a null
    // pixmap of size 0 × 0, which can not equal the size of the loaded fixture.
    const QVariant image =
        page->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/dot.png")));
    EXPECT_FALSE(dot.isNull());
    EXPECT_EQ(qvariant_cast<QPixmap>(image).size(), dot.size()) << "found beside the document";

    // The old document is deleted from the event loop, so the test has to let it run. The viewer
    // must still hold the same new document afterwards.
    QTest::qWait(50);
    EXPECT_TRUE(long_page.isNull()) << "the long page is deleted after the repaint";
    EXPECT_EQ(window->viewer->document(), page);
}

// Odd but readable files open like any other, replacing the previous document.
struct OpenCase {
    const char* name;
    const char* file;  // UTF-8, inside the documents folder
    QByteArray content;
    // A parent comes before its children, so "# One" followed by "## Two" is listed as One, Two
    // although Two is nested.
    QStringList contents;  // every Contents row, depth-first
    const char* page;      // text the page shows; "" for a blank page
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in failure
// messages instead of dumping the raw bytes of the struct.
void PrintTo(const OpenCase& row, std::ostream* out) {
    *out << row.name;
}

class LoadOddFile : public WindowTest, public ::testing::WithParamInterface<OpenCase> {};

// A document with known text is loaded first, so leftovers of it in the page, the Contents or the
// titles would be noticed after the second load.
TEST_P(LoadOddFile, OpensAndReplacesThePreviousDocument) {
    const OpenCase& row = GetParam();
    auto window = make_window();
    window->load_file(write("before.md", "# Before\n\nold text\n"));
    const QString path = write(QString::fromUtf8(row.file), row.content);

    window->load_file(path);

    EXPECT_TRUE(desktop.critical.isEmpty());
    const QString page = window->viewer->toPlainText();
    // A blank page needs its own check: every string contains the empty string, so contains("")
    // would pass whatever the page showed.
    if (*row.page == '\0') {
        EXPECT_TRUE(page.trimmed().isEmpty()) << page.toStdString();
    } else {
        EXPECT_TRUE(page.contains(QString::fromUtf8(row.page))) << page.toStdString();
    }
    EXPECT_FALSE(page.contains(QStringLiteral("old text")));
    // U+FEFF is the byte order mark. It has to be dropped while reading, as it would otherwise
    // stand invisibly before the first heading and keep "# First" from being recognised.
    EXPECT_FALSE(page.contains(QChar(0xFEFF)));
    QStringList contents;
    for (QTreeWidgetItemIterator it(window->toc_tree); *it; ++it) contents << (*it)->text(0);
    EXPECT_EQ(contents, row.contents);
    // The folder part is dropped for the label and the window title, while the tooltip keeps the
    // whole path: "Tom & Jerry/notes & more.md" is titled "notes & more.md".
    const QString file_name = QFileInfo(path).fileName();
    EXPECT_EQ(window->title_label->text(), file_name);
    EXPECT_EQ(window->title_label->toolTip(), path);
    EXPECT_EQ(window->windowTitle(), file_name + QStringLiteral(" \u2014 Folvane"));
    const auto recent = folvane::config::load_recent();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), resolved(path));
}

// The NUL row builds its content by length because a string literal would end at the first NUL and
// give an empty file. The non-ASCII path is split into several literals because a hex escape takes
// in every hex digit that follows, so a letter such as c or d right after it would become part of
// the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOddFile,
    ::testing::Values(
        OpenCase{"empty_file", "empty.md", "", {}, ""},
        // cmark-gfm stands U+FFFD in for each NUL, as CommonMark asks.
        OpenCase{
            "nul_bytes", "nul.md", QByteArray(3, '\0'), {}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        OpenCase{"byte_order_mark", "bom.md", "\xEF\xBB\xBF# First\n\ntext\n", {"First"}, "text"},
        OpenCase{"cr_only_line_ends", "mac.md", "# One\r## Two\rbody\r", {"One", "Two"}, "body"},
        OpenCase{"non_ascii_path",
                 "\xC3\x9Cn\xC3\xAF"
                 "c\xC3\xB8"
                 "d\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.md",
                 "# Kopf\n",
                 {"Kopf"},
                 "Kopf"},
        OpenCase{"spaces_and_ampersand",
                 "Tom & Jerry/notes & more.md",
                 "# A & B\n",
                 {"A & B"},
                 "A & B"}),
    case_name<OpenCase>);

// The kinds of path that load_file has to refuse. A new kind needs a branch in make_broken, a row
// in the table below and, if it works on Windows, an entry in the skip condition.
enum class Broken {
    missing,
    directory,
    named_pipe,
    invalid_utf8,
    too_large,
    far_too_large,
    endless,
    link_loop,
    in_a_closed_folder
};

struct FailureCase {
    const char* name;
    Broken kind;
    const char* description;  // the reason the error box gives
    // Set for rows that depend on permission bits. Root passes those checks regardless, so such a
    // row would load the file and fail when the tests run as root.
    bool needs_unprivileged = false;
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

// The checks sit in a member function rather than in the test body so that they can be called
// directly or from the callback given to run_unprivileged.
class LoadFailure : public WindowTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void check_failure_shows_the_reason();

    // Creates the broken item and returns its path. It uses EXPECT throughout because GoogleTest's
    // ASSERT macros return without a value and so do not compile in a function that returns a
    // QString.
    QString make_broken(Broken kind) {
        switch (kind) {
            case Broken::missing:
                return documents.filePath("gone.md");
            case Broken::directory: {
                const QString path = documents.filePath("folder.md");
                // The folder carries a document's extension, so its name alone does not give it
                // away.
                QDir().mkpath(path);
                return path;
            }
            case Broken::named_pipe: {
                const QString path = documents.filePath("pipe.md");
#if !defined(_WIN32)
                // Opening a pipe for reading normally blocks until a writer appears, and none ever
                // does here. The loader has to notice the file type without waiting, which the
                // time limit in the check enforces.
                EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
                return path;
            }
            case Broken::invalid_utf8:
                // The byte offset in the expected message comes from this text: "# Title" and its
                // line feed fill bytes 0 to 7, "ca" is 8 and 9, so 0xE7 is byte 10. It announces a
                // three-byte sequence, but the next byte, 0x61, is a plain "a". That letter is
                // written as an escape because it would otherwise be read as a third hex digit.
                return write("latin1.md", "# Title\nca\xE7\x61 va\n");
            case Broken::too_large: {
                // Sparse, so the test stays cheap; no byte of it is ever read.
                const QString path = write("huge.md", "");
                QFile file(path);
                // One byte past the limit is the smallest size that has to be refused, so an
                // off-by-one in the size comparison shows here.
                EXPECT_TRUE(file.resize(folvane::MAX_DOCUMENT_BYTES + 1));
                return path;
            }
            case Broken::far_too_large: {
                const QString path = write("200 MB.md", "");
                QFile file(path);
                EXPECT_TRUE(file.resize(200LL * 1024 * 1024));
                return path;
            }
            case Broken::endless: {
                // Claims to be an empty regular file and reads on for ever.
                const QString path = documents.filePath("endless.md");
                // A check of the reported size alone would accept this file, since that size is 0.
                // The limit therefore has to hold during reading as well.
                EXPECT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), path));
                return path;
            }
            case Broken::link_loop: {
                const QString path = documents.filePath("loop.md");
                // The two links point at each other: loop.md leads to back.md and back to loop.md.
                // The first can be made before its target exists because a symbolic link stores
                // just a path.
                EXPECT_TRUE(QFile::link(documents.filePath("back.md"), path));
                EXPECT_TRUE(QFile::link(path, documents.filePath("back.md")));
                return path;
            }
            case Broken::in_a_closed_folder: {
                const QString path = write("closed/doc.md", "# Closed\n");
                // Taking away the execute bit keeps the folder from being entered, so the file
                // inside can not be opened whatever its own permissions are. The file has to be
                // written before this, as afterwards the test itself could not reach it.
                EXPECT_TRUE(
                    QFile::setPermissions(documents.filePath("closed"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner));
                return path;
            }
        }
        return {};
    }
};

TEST_P(LoadFailure, ShowsTheReasonAndChangesNothing) {
    const FailureCase& row = GetParam();
#if defined(_WIN32)
    // Five kinds remain on Windows. The other four need a named pipe, /proc, POSIX symbolic links
    // or permission bits.
    if (row.kind != Broken::missing && row.kind != Broken::directory &&
        row.kind != Broken::invalid_utf8 && row.kind != Broken::too_large &&
        row.kind != Broken::far_too_large) {
        GTEST_SKIP() << "needs POSIX files";
    }
#endif
    if (row.needs_unprivileged) {
        run_unprivileged({config_home.path().toStdString(), documents.path().toStdString()},
                         [this] { check_failure_shows_the_reason(); });
    } else {
        check_failure_shows_the_reason();
    }
}

void LoadFailure::check_failure_shows_the_reason() {
    const FailureCase& row = GetParam();
    const QString good = write("good.md", "# Kept\n\n## Also kept\n\nbody\n");
    // The broken item is made before the window and before the recent list is noted, so the failed
    // load is the one thing that happens between the two snapshots.
    const QString broken = make_broken(row.kind);
    auto window = make_window();
    window->load_file(good);
    const QString text_before = window->viewer->toPlainText();
    const auto recent_before = folvane::config::load_recent();

    QElapsedTimer clock;
    clock.start();
    // An offset is passed as when a reading position is restored, so a refusal has to hold on that
    // path too.
    window->load_file(broken, 120.0);
    // Refused at once: nothing is waited on, and no more than the limit is read.
    EXPECT_LT(clock.elapsed(), 1000);

    // ASSERT, because the lines below index the first entry. Exactly one box also means that the
    // failure is not reported twice.
    ASSERT_EQ(desktop.critical.size(), 1);
    EXPECT_EQ(desktop.critical[0].title, QStringLiteral("Folvane"));
    const QString expected_start = QStringLiteral("Could not open file:\n") + broken + "\n\n";
    EXPECT_TRUE(desktop.critical[0].text.startsWith(expected_start))
        << desktop.critical[0].text.toStdString();
    EXPECT_TRUE(desktop.critical[0].text.contains(QString::fromUtf8(row.description)))
        << desktop.critical[0].text.toStdString();

    EXPECT_EQ(window->viewer->toPlainText(), text_before);
    ASSERT_EQ(window->toc_tree->topLevelItemCount(), 1);
    EXPECT_EQ(window->toc_tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("good.md \u2014 Folvane"));
    EXPECT_EQ(window->title_label->text(), QStringLiteral("good.md"));
    EXPECT_EQ(window->title_label->toolTip(), good);
    // The whole list is compared, so the failed path must neither be added nor change the order.
    EXPECT_EQ(folvane::config::load_recent(), recent_before);

    // The failed load must not have replaced the current document either.
    window->close();
    // The stored session is read after the window has closed. Its first part is the document's
    // path, which must still be that of the good file.
    const auto session = folvane::config::load_last_session();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->first, resolved(good));
}

// Each description is looked for inside the message, so a row may give just the part that matters.
// The endless file expects the same reason as the oversized ones although it reports a size of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailure,
    ::testing::Values(FailureCase{"missing", Broken::missing, "The file does not exist."},
                      FailureCase{"directory", Broken::directory, "This is a folder, not a file."},
                      FailureCase{"named_pipe", Broken::named_pipe, "This is not a regular file"},
                      FailureCase{"invalid_utf8", Broken::invalid_utf8,
                                  "not valid UTF-8 text: invalid byte sequence at byte offset 10."},
                      FailureCase{"too_large", Broken::too_large, "too large to open"},
                      FailureCase{"200_MB", Broken::far_too_large, "too large to open"},
                      FailureCase{"endless", Broken::endless, "too large to open"},
                      FailureCase{"link_loop", Broken::link_loop,
                                  "Too many levels of symbolic links."},
                      FailureCase{"in_a_folder_that_can_not_be_entered", Broken::in_a_closed_folder,
                                  "Permission denied.", true}),
    case_name<FailureCase>);

#if !defined(_WIN32)
TEST_F(WindowTest, UnreadableFileGivesTheSystemReason) {
    // Root could read the file despite its missing read permission, hence the detour. An ASSERT in
    // the callback leaves the callback, not the test function around it.
    run_unprivileged({config_home.path().toStdString(), documents.path().toStdString()}, [this] {
        const QString path = write("secret.md", "# Secret\n");
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
        auto window = make_window();
        window->load_file(path);
        ASSERT_EQ(desktop.critical.size(), 1);
        EXPECT_TRUE(desktop.critical[0].text.endsWith(QStringLiteral("Permission denied.")))
            << desktop.critical[0].text.toStdString();
    });
}
#endif

TEST_F(WindowTest, ReloadReadsTheFileAgainWhereTheReaderWas) {
    const QString path = write("live.md", long_document(2, 300));
    auto window = make_window(true);
    window->load_file(path);
    scroll_bar(*window)->setValue(3000);
    // The new text puts one heading before the two from long_document, which is why three
    // top-level rows are expected after the reload.
    write("live.md", "# Rewritten\n\n" + long_document(2, 300));

    QAction* refresh = shortcut_action(*window, QKeySequence(QKeySequence::Refresh));
    ASSERT_NE(refresh, nullptr);
    // Triggering the action runs the same code as the key press but does not depend on the window
    // having keyboard focus.
    refresh->trigger();

    // The position is kept as a pixel offset, not as a place in the text. The added heading moves
    // the content down, yet the scroll bar stays at 3000.
    EXPECT_EQ(scroll_bar(*window)->value(), 3000);
    ASSERT_EQ(window->toc_tree->topLevelItemCount(), 3);
    EXPECT_EQ(window->toc_tree->topLevelItem(0)->text(0), QStringLiteral("Rewritten"));
    EXPECT_TRUE(desktop.critical.isEmpty());
}

TEST_F(WindowTest, StoredOffsetIsRestoredExactlyOnALongPage) {
    // Long enough that the scroll range right after setHtml is only an estimate.
    const QString path = write("long.md", long_document(6, 2000));
    auto window = make_window(true);
    window->load_file(path);
    // Measured once with the layout finished. The expected values near the end are counted back
    // from it, which works because the same file at the same window width has the same height.
    const int maximum = settled_maximum(*window);
    ASSERT_GT(maximum, 20 * window->viewer->viewport()->height()) << "several screens long";
    const QTextDocument* page = nullptr;
    // A block has no lines until the layout reaches it, so the last block tells whether the page
    // is laid out to its end. The pointer is captured by reference because the loop assigns it
    // again after each load.
    const auto last_laid_out = [&page] { return page->lastBlock().layout()->lineCount() > 0; };

    // The page is laid out as far as the offset needs; near the end that is all of it, and the
    // range is exact.
    const struct {
        const char* name;
        double offset;
        // The fraction is cut off, not rounded: with a maximum of 1000, 1000 - 3.7 = 996.3 gives
        // 996, which is maximum - 4. Likewise 0.99 gives 0 and 12345.6 gives 12345.
        int expected;
        bool to_the_end;
    } cases[] = {
        {"near the end, fraction cut off", maximum - 3.7, maximum - 4, true},
        {"whole number", maximum - 250.0, maximum - 250, true},
        {"beyond the end clamps to it", maximum + 100000.5, maximum, true},
        {"fraction below one", 0.99, 0, false},
        {"middle", 12345.6, 12345, false},
    };
    for (const auto& row : cases) {
        window->load_file(path, row.offset);
        // Fetched again on each pass because a load may put a new document into the viewer and
        // delete the previous one.
        page = window->viewer->document();
        EXPECT_EQ(scroll_bar(*window)->value(), row.expected) << row.name;
        if (row.to_the_end) {
            EXPECT_EQ(scroll_bar(*window)->maximum(), maximum) << row.name;
        } else {
            EXPECT_FALSE(last_laid_out()) << row.name << ": the rest is left to Qt's steps";
        }
    }
    // Nothing that arrives later (the rest of a lazy layout) moves the page again.
    EXPECT_EQ(settled_maximum(*window), maximum);
    EXPECT_EQ(scroll_bar(*window)->value(), 12345);
}

}  // namespace
