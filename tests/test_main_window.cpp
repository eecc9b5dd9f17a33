/*
 * Drives the main window through start-up, contents, links, drops and closing, by loading files,
 * sending Qt events or emitting signals, and then reads back what a user would see: the title, the
 * page text, the tree rows and the scroll value. Documents are written to the fixture's folder,
 * and its `desktop` lists the URLs opened and the critical messages shown. The stored
 * configuration links the steps: a session has to be saved before open_initial_document runs, and
 * is read back only after the window closes. Start-up and drops are tables of rows, each run as a
 * test with a fixture of its own.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <functional>
#include <ostream>
#include <string>

#include "config.h"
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

using namespace window_test;

// Has to match the built-in page word for word, as StartUp searches the page text for it.
const QString WELCOME_LINE = QStringLiteral("A read-only Markdown viewer.");

// --- Start-up ------------------------------------------------------------------------------

enum class Argument {
    none,
    existing_file,
    missing_file,
    directory,
    existing_after_double_dash,
    missing_with_a_line_feed,
};
// Listed in order of preference: a file that opens from the command line, else the stored session
// if reopening is on and its file still exists, else the welcome page.
enum class Shown { argument, last_session, welcome };

// One start-up: `argument` chooses what follows the program name, while `reopen` and
// `last_file_exists` set up the stored state before the window is made.
struct StartUpCase {
    const char* name;
    Argument argument;
    bool reopen;
    bool last_file_exists;
    Shown expected;
    // Left out, it means that standard error has to stay empty.
    const char* error_line = "";  // what standard error says, with the documents' folder as %1
};

// What the code under test writes to standard error while `run` runs.
std::string standard_error_of(const std::function<void()>& run) {
    // Text still buffered from earlier would otherwise end up in the capture.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    // Keeps the real standard error under a spare descriptor. Redirecting the descriptor itself,
    // not just the stdio stream, also catches output written straight to it.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    run();
    // Has to come before the descriptor is put back, or text still in the buffer would go to the
    // real standard error and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The redirected descriptor shares its file position with `capture`, which now stands after
    // the last byte written; reading from there would find nothing.
    std::rewind(capture);
    std::string text;
    // `c` is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

// GoogleTest finds this by the argument's namespace and prints the row's name in place of a dump
// of its bytes.
void PrintTo(const StartUpCase& row, std::ostream* out) {
    *out << row.name;
}

class StartUp : public WindowTest, public ::testing::WithParamInterface<StartUpCase> {};

// Both documents are written and the session stored before the window exists; only the opening
// step is then captured and judged. The title tells which document won, since each possible result
// has a different one.
TEST_P(StartUp, OpensTheRightFirstDocument) {
    const StartUpCase& row = GetParam();
    const QString last = write("last.md", "# Last\n\ntext\n");
    const QString given = write("given.md", "# Given\n");
    // Saved while the file still exists. Deleting it afterwards leaves a session that names a
    // missing file, which is what the row with the deleted document needs.
    folvane::config::save_last_session(last.toStdString(), 0.0);
    folvane::config::set_reopen_on_startup(row.reopen);
    if (!row.last_file_exists) {
        // If the file stayed, it would be reopened and the row would test another case, so a
        // failed removal ends the test.
        ASSERT_TRUE(QFile::remove(last));
    }

    // The first entry takes the place of the program name, as in an application's own argument
    // list; the document is looked for after it.
    QStringList arguments{QStringLiteral("folvane")};
    switch (row.argument) {
        case Argument::none:
            break;
        case Argument::existing_file:
            arguments << given;
            break;
        case Argument::missing_file:
            arguments << documents.filePath("absent.md");
            break;
        case Argument::directory:
            arguments << documents.path();
            break;
        case Argument::existing_after_double_dash:
            // The double dash must be passed over rather than taken for the file name, so the row
            // expects given.md to open.
            arguments << QStringLiteral("--") << given;
            break;
        case Argument::missing_with_a_line_feed:
            arguments << documents.filePath("absent") + QStringLiteral("\n\u202E.md");
            break;
    }

    auto window = make_window(true);
    // Only this call is captured, so anything printed while the window was being made doesn't
    // count.
    const std::string error =
        standard_error_of([&] { folvane::open_initial_document(*window, arguments); });
    // The comparison is exact, down to the final line feed. Rows without a message skip arg(),
    // which prints a warning of its own when the string has no %1 to fill.
    EXPECT_EQ(
        QString::fromStdString(error),
        *row.error_line ? QString::fromUtf8(row.error_line).arg(documents.path()) : QString());

    // Holds for the failing arguments too: they are reported on standard error and not in a
    // message box.
    EXPECT_TRUE(desktop.critical.isEmpty());
    switch (row.expected) {
        case Shown::argument:
            EXPECT_EQ(window->windowTitle(), QStringLiteral("given.md \u2014 Folvane"));
            break;
        case Shown::last_session:
            EXPECT_EQ(window->windowTitle(), QStringLiteral("last.md \u2014 Folvane"));
            break;
        case Shown::welcome:
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Folvane"));
            EXPECT_EQ(window->toc_tree->topLevelItemCount(), 0);
            EXPECT_TRUE(window->viewer->toPlainText().contains(WELCOME_LINE));
            break;
    }
}

// A failed argument doesn't end start-up: with reopening on, the row for the missing file expects
// both the error line and last.md in the title. With reopening off, the same argument gives the
// same line but leaves the welcome page.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    ::testing::Values(
        StartUpCase{"existing argument wins over the session", Argument::existing_file, true, true,
                    Shown::argument},
        StartUpCase{"existing argument with reopening off", Argument::existing_file, false, true,
                    Shown::argument},
        StartUpCase{"existing argument after a double dash", Argument::existing_after_double_dash,
                    true, true, Shown::argument},
        StartUpCase{"missing argument falls back to the session", Argument::missing_file, true,
                    true, Shown::last_session,
                    "Folvane: could not open %1/absent.md: The file does not exist.\n"},
        StartUpCase{"folder argument falls back to the session", Argument::directory, true, true,
                    Shown::last_session,
                    "Folvane: could not open %1: This is a folder, not a file.\n"},
        StartUpCase{"missing argument with reopening off", Argument::missing_file, false, true,
                    Shown::welcome,
                    "Folvane: could not open %1/absent.md: The file does not exist.\n"},
        StartUpCase{"no argument reopens the session", Argument::none, true, true,
                    Shown::last_session},
        StartUpCase{"no argument with reopening off", Argument::none, false, true, Shown::welcome},
        StartUpCase{"no argument and the last document deleted", Argument::none, true, false,
                    Shown::welcome}),
    case_name<StartUpCase>);

TEST_F(WindowTest, WelcomePageIsTheBuiltInText) {
    auto window = make_window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Folvane"));
    EXPECT_EQ(window->title_label->text(), QStringLiteral("Folvane"));
    const QString text = window->viewer->toPlainText();
    for (const char* line : {"Folvane", "A read-only Markdown viewer.",
                             "Open a file with Ctrl+O, or drag a .md file onto this window",
                             "Navigate using the Contents panel on the left", "Search with Ctrl+F"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    EXPECT_EQ(window->toc_tree->topLevelItemCount(), 0);
    // Showing the built-in page isn't opening a file, so it must add nothing to the recent
    // documents.
    EXPECT_TRUE(folvane::config::load_recent().empty());
}

// --- Contents ------------------------------------------------------------------------------

TEST_F(WindowTest, ContentsTreeFollowsTheHeadingsAndEveryIdIsOnThePage) {
    // The levels decide the nesting: D follows C but is one level higher, so it becomes A's second
    // child beside B. The two headings named E check that equal texts still get ids of their own.
    const QString path = write("tree.md", "# A\n\n## B\n\n### C\n\n## D\n\n# E\n\n# E\n");
    auto window = make_window();
    window->load_file(path);

    const QTreeWidget* tree = window->toc_tree;
    // Stops the test here if rows are missing, because topLevelItem returns null past the end and
    // the next lines use its result. The counts of children below are asserted for the same
    // reason.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const QTreeWidgetItem* a = tree->topLevelItem(0);
    EXPECT_EQ(a->text(0), "A");
    ASSERT_EQ(a->childCount(), 2);
    EXPECT_EQ(a->child(0)->text(0), "B");
    ASSERT_EQ(a->child(0)->childCount(), 1);
    EXPECT_EQ(a->child(0)->child(0)->text(0), "C");
    EXPECT_EQ(a->child(1)->text(0), "D");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "E");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "E");

    QStringList ids;
    // The iterator takes only a non-const tree; nothing is changed through it.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        EXPECT_TRUE((*it)->childCount() == 0 || (*it)->isExpanded())
            << (*it)->text(0).toStdString();
        const QString id = (*it)->data(0, Qt::UserRole).toString();
        // The id stored in the row has to exist as an anchor in the shown page, or a click on the
        // row would lead nowhere.
        EXPECT_GE(anchor_position(*window->viewer->document(), id), 0) << id.toStdString();
        ids << id;
    }
    ids.removeDuplicates();
    // Six headings gave six ids. Had the two E headings shared one, removing duplicates would have
    // left five.
    EXPECT_EQ(ids.size(), 6) << "ids must be unique";

    // A second document replaces the tree rather than adding to it.
    window->load_file(write("flat.md", "# Only\n"));
    // `tree` still points to the widget from before the second load, so the window has to refill
    // the same tree.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Only");
}

// Headings carry their id as a title; hovering one shows no tooltip, a title the document
// itself gives does.
TEST_F(WindowTest, HeadingsShowNoTooltipButTitlesInTheDocumentDo) {
    auto window = make_window(true);
    window->load_file(write("tips.md", "# Heading\n\nSome <span title=\"A note\">noted</span>.\n"));
    QWidget* viewport = window->viewer->viewport();
    // Sends the tooltip request to the viewport, where a scrolling text widget receives it, and
    // returns the text that shows, or an empty string for none.
    const auto tooltip_over = [&](const QString& text) {
        QTextCursor cursor = window->viewer->document()->find(text);
        // Two characters in, the point lies inside the word and not on its edge. cursorRect gives
        // viewport coordinates, which is why the viewport also maps the point to the screen.
        cursor.setPosition(cursor.selectionStart() + 2);
        const QPoint point = window->viewer->cursorRect(cursor).center();
        QHelpEvent event(QEvent::ToolTip, point, viewport->mapToGlobal(point));
        QCoreApplication::sendEvent(viewport, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Asked first, while no tooltip is up; one left from the other word could still be visible.
    EXPECT_EQ(tooltip_over(QStringLiteral("Heading")), QString());
    EXPECT_EQ(tooltip_over(QStringLiteral("noted")), QStringLiteral("A note"));
    // The tooltip belongs to the whole application, so it is taken down before other tests run.
    QToolTip::hideText();
}

TEST_F(WindowTest, ClickingAContentsRowScrollsToItsHeading) {
    auto window = make_window(true);
    window->load_file(write("long.md", long_document(6, 300)));
    QTreeWidget* tree = window->toc_tree;
    ASSERT_EQ(tree->topLevelItemCount(), 6);

    // The order jumps up and down so that each click has to move the page. Row 0 comes last
    // because the page starts at the top, where it would pass without any scrolling.
    for (int row : {4, 1, 5, 0}) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        emit tree->itemClicked(item, 0);
        EXPECT_TRUE(anchor_scrolled_into_view(*window, item->data(0, Qt::UserRole).toString()))
            << item->text(0).toStdString();
    }

    // A row without an anchor leaves the page where it is.
    scroll_bar(*window)->setValue(2000);
    // The item gets no data under Qt::UserRole, so its anchor id reads as an empty string. The
    // tree owns it once it is added.
    auto* empty = new QTreeWidgetItem(QStringList{QStringLiteral("no anchor")});
    tree->addTopLevelItem(empty);
    emit tree->itemClicked(empty, 0);
    EXPECT_EQ(scroll_bar(*window)->value(), 2000);
}

// --- Links ---------------------------------------------------------------------------------

TEST_F(WindowTest, InPageLinksScrollAlsoWithPercentEncodedFragments) {
    QByteArray text =
        "# Top\n\nSee [the overview](#%C3%BCberblick), the [plain part](#plain-part), "
        "a note[^\xC3\xBC] and another[^two].\n\n";
    // The filler keeps the targets far apart, so that going from one to another needs scrolling.
    for (int i = 0; i < 300; ++i) text += "Filler paragraph " + QByteArray::number(i) + ".\n\n";
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, the "be" of "berblick" would become part of \x9C.
    text +=
        "## \xC3\x9C"
        "berblick\n\n";
    for (int i = 0; i < 300; ++i) text += "More filler " + QByteArray::number(i) + ".\n\n";
    text += "## Plain part\n\n";
    for (int i = 0; i < 300; ++i) text += "Even more " + QByteArray::number(i) + ".\n\n";
    text += "[^\xC3\xBC]: Fu\xC3\x9F note.\n[^two]: Second.\n";
    auto window = make_window(true);
    window->load_file(write("links.md", text));
    ASSERT_TRUE(desktop.critical.isEmpty());

    // The two sorts of anchor are spelled differently: the heading's holds the decoded letter,
    // while the footnotes' keep "%C3%BC" as it stands. Following a fragment therefore has to work
    // for both forms.
    const struct {
        const char* href;    // as the page writes it
        const char* target;  // the anchor that must come into view
    } cases[] = {
        {"#%C3%BCberblick",
         "\xC3\xBC"
         "berblick"},
        {"#plain-part", "plain-part"},
        {"#fn-%C3%BC", "fn-%C3%BC"},
        {"#fnref-%C3%BC", "fnref-%C3%BC"},
        {"#fn-two", "fn-two"},
        {"#fnref-two", "fnref-two"},
    };
    // Each row starts where the one before ended, so the order matters. The notes lie at the
    // bottom and their references in the opening paragraph; alternating between them makes every
    // click move the page, which the last check in the loop needs.
    for (const auto& row : cases) {
        const int before = scroll_bar(*window)->value();
        click_link(*window, QString::fromUtf8(row.href));
        EXPECT_TRUE(anchor_scrolled_into_view(*window, QString::fromUtf8(row.target))) << row.href;
        EXPECT_NE(scroll_bar(*window)->value(), before) << row.href << " didn't move the page";
    }
    // Links within the page must not be handed to the desktop.
    EXPECT_TRUE(desktop.opened_urls.isEmpty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("links.md \u2014 Folvane"));
}

// Links to other documents are followed through load_file (test_navigation.cpp).
TEST_F(WindowTest, OtherLinksNeverReplaceThePage) {
    const QString path = write("outward.md",
                               "# Out\n\n[site](https://example.org/a?b=1) "
                               "[mail](mailto:someone@example.org) "
                               "[nowhere](#no-such-anchor) [ftp](ftp://example.org/file.md)\n");
    auto window = make_window(true);
    window->load_file(path);
    const QString page = window->viewer->toPlainText();

    for (const char* href : {"https://example.org/a?b=1", "mailto:someone@example.org",
                             "#no-such-anchor", "ftp://example.org/file.md"}) {
        // Each link is followed from the same place, whatever the one before did.
        scroll_bar(*window)->setValue(0);
        click_link(*window, QString::fromUtf8(href));
        EXPECT_EQ(window->viewer->toPlainText(), page) << href;
        // A text browser that followed the link by itself would have set its source.
        EXPECT_TRUE(window->viewer->source().isEmpty()) << href;
    }
    // Two of the four links are handed on, in the order clicked; the missing anchor and the ftp
    // link leave no entry. The size is asserted because the next lines index the list.
    ASSERT_EQ(desktop.opened_urls.size(), 2);
    EXPECT_EQ(desktop.opened_urls[0], QUrl(QStringLiteral("https://example.org/a?b=1")));
    EXPECT_EQ(desktop.opened_urls[1], QUrl(QStringLiteral("mailto:someone@example.org")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("outward.md \u2014 Folvane"));
}

// --- Drag and drop -------------------------------------------------------------------------

struct DropCase {
    const char* name;
    QStringList urls;    // "local:" names a file in the documents folder
    // Also the start of the title expected after the drop.
    const char* opened;  // the file name the drop opens, or nullptr when refused
};

void PrintTo(const DropCase& row, std::ostream* out) {
    *out << row.name;
}

class DragAndDrop : public WindowTest, public ::testing::WithParamInterface<DropCase> {};

// Sends the window a drag and then a drop with the same data, and expects the same answer to both.
// The title afterwards shows which file was opened, if any.
TEST_P(DragAndDrop, AcceptsTheFirstMarkdownFileOnly) {
    const DropCase& row = GetParam();
    // All of these exist for every row, so a refusal comes from the name and not from a missing
    // file.
    for (const char* name : {"a.md", "B.MD", "notes.TXT", "c.markdown", "d.mdown", "e.mkd", ".md",
                             "report.pdf", "archive.md.zip"})
        write(QString::fromUtf8(name), "# " + QByteArray(name) + "\n");
    QList<QUrl> urls;
    // mid(6) cuts off the six characters of "local:"; other entries become URLs just as they are
    // written.
    for (const QString& url : row.urls)
        urls << (url.startsWith("local:") ? QUrl::fromLocalFile(documents.filePath(url.mid(6)))
                                          : QUrl(url));
    QMimeData mime;
    // The row without URLs carries plain text instead, so that the drag isn't empty but still
    // holds no file to open.
    if (!urls.isEmpty())
        mime.setUrls(urls);
    else
        mime.setText(QStringLiteral("just text"));
    auto window = make_window();
    const bool expect_accepted = row.opened != nullptr;

    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starts as the opposite of the expected answer, so a window that left the event alone would
    // fail in both directions.
    enter.setAccepted(!expect_accepted);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_EQ(enter.isAccepted(), expect_accepted);

    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so acceptance has to come from the window.
    drop.setAccepted(false);
    QCoreApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(drop.isAccepted(), expect_accepted);
    if (expect_accepted) {
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }

    // In the first row the web address and the PDF are passed over and B.MD comes before a.md, so
    // the title has to begin with B.MD. A refused drop leaves the title of the welcome page.
    const QString expected_title =
        expect_accepted ? QString::fromUtf8(row.opened) + QStringLiteral(" \u2014 Folvane")
                        : QStringLiteral("Folvane");
    EXPECT_EQ(window->windowTitle(), expected_title);
    EXPECT_TRUE(desktop.critical.isEmpty());
}

// The refused rows differ in their reason: a suffix that isn't last in the name, a name that is
// nothing but a suffix, an address that isn't local, and no URLs at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, DragAndDrop,
    ::testing::Values(
        DropCase{"first_listed_suffix_wins",
                 {"https://example.org/remote.md", "local:report.pdf", "local:B.MD", "local:a.md"},
                 "B.MD"},
        DropCase{"capital_TXT", {"local:notes.TXT"}, "notes.TXT"},
        DropCase{"markdown", {"local:c.markdown"}, "c.markdown"},
        DropCase{"mdown", {"local:d.mdown"}, "d.mdown"}, DropCase{"mkd", {"local:e.mkd"}, "e.mkd"},
        DropCase{"only_other_files", {"local:report.pdf", "local:archive.md.zip"}, nullptr},
        DropCase{"hidden_name_has_no_suffix", {"local:.md"}, nullptr},
        DropCase{"remote_url_skipped", {"https://example.org/remote.md"}, nullptr},
        DropCase{"no_urls", {}, nullptr}),
    case_name<DropCase>);

// --- Session, reload and scroll restore ----------------------------------------------------

TEST_F(WindowTest, ClosingRecordsTheDocumentAndScrollValue) {
    const QString path = write("long.md", long_document(2, 300));
    auto window = make_window(true);
    window->load_file(path);
    // A scroll bar limits the value to its range, so the document has to be long enough for 1234
    // to be kept.
    scroll_bar(*window)->setValue(1234);
    window->close();

    const auto session = folvane::config::load_last_session();
    // The session is an optional, and the lines below dereference it.
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->first, resolved(path));
    EXPECT_EQ(session->second, 1234.0);
}

TEST_F(WindowTest, ClosingOnTheWelcomePageKeepsTheStoredSession) {
    const QString earlier = write("earlier.md", "# Earlier\n");
    // Stored beforehand with an offset of its own, so that closing without a document would show
    // up if it overwrote either the path or the offset.
    folvane::config::save_last_session(earlier.toStdString(), 77.0);
    auto window = make_window(true);
    window->close();

    const auto session = folvane::config::load_last_session();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->first, resolved(earlier));
    EXPECT_EQ(session->second, 77.0);
}

TEST_F(WindowTest, StartUpRestoresTheSessionOffset) {
    const QString path = write("long.md", long_document(2, 300));
    // The fraction shows how the offset becomes a whole scroll value: 2500.9 is cut to 2500, where
    // rounding would give 2501.
    folvane::config::save_last_session(path.toStdString(), 2500.9);
    auto window = make_window(true);
    // Just the program name, so the document can come only from the stored session.
    folvane::open_initial_document(*window, {QStringLiteral("folvane")});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("long.md \u2014 Folvane"));
    EXPECT_EQ(scroll_bar(*window)->value(), 2500);
}

TEST_F(WindowTest, EscapeReachingTheWindowClosesAVisibleFindBar) {
    auto window = make_window(true);
    window->find_bar->open_bar();
    // Without this, a bar that never opened would pass the check after the key press.
    ASSERT_TRUE(window->find_bar->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the window and not to the bar, so it is the window's own handling of the key that is
    // tested.
    QCoreApplication::sendEvent(window.get(), &escape);
    EXPECT_FALSE(window->find_bar->isVisible());
    // With the bar hidden, Esc is left to the default handling and changes nothing.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &again);
    EXPECT_FALSE(window->find_bar->isVisible());
    // The second Esc must not close the window either.
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
