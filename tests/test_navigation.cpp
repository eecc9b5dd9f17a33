/*
 * Drives a real MainWindow through link clicks, history keys, mouse buttons and hovering, and
 * checks what the reader would see: title, Contents tree, scroll value, page text and error
 * messages. A typical test writes documents into a folder, makes a window, loads a start page,
 * follows a link or presses a key, and then reads the window and the desktop object back. The
 * start page has to be loaded before a relative link is followed, because the target is resolved
 * against that page's folder. Messages and opened URLs pile up in desktop during a test, so a test
 * that counts them per step clears them first.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QTreeWidgetItemIterator>
#include <fstream>
#include <functional>

#include "config.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace window_test;

// --- In the window -------------------------------------------------------------------------

TEST_F(NavigationTest, LocalDocumentLinksOpenInTheViewerAndReachTheFragment) {
    QByteArray guide = "# Guide\n\n";
    // Three hundred paragraphs push the second heading far below the first screen, so a scroll
    // value above 0 later can only come from following the fragment.
    for (int i = 0; i < 300; ++i) guide += "Filler " + QByteArray::number(i) + ".\n\n";
    guide += "## Install steps\n\nRun it.\n";
    const QString guide_path = write("sub/User Guide.md", guide);
    // The name on disk has a space while the link spells it %20, so both clicks also cover
    // decoding the path.
    const QString index = write("index.md",
                                "# Index\n\n[guide](sub/User%20Guide.md) "
                                "[steps](sub/User%20Guide.md#install-steps)\n");
    auto window = make_window(true);
    window->load_file(index);

    click_link(*window, QStringLiteral("sub/User%20Guide.md"));
    EXPECT_TRUE(desktop.critical.isEmpty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("User Guide.md \u2014 Folvane"));
    ASSERT_EQ(window->toc_tree->topLevelItemCount(), 1);
    EXPECT_EQ(window->toc_tree->topLevelItem(0)->text(0), QStringLiteral("Guide"));
    // A link without a fragment starts at the top, which sets the base case for the fragment link
    // below.
    EXPECT_EQ(scroll_bar(*window)->value(), 0);
    // QTextBrowser records a source when it navigates on its own. An empty one means the window
    // read the file and handed the page over.
    EXPECT_TRUE(window->viewer->source().isEmpty()) << "the viewer loaded the file itself";
    // This has to stop the test, since calling front() on an empty list is undefined.
    ASSERT_FALSE(folvane::config::load_recent().empty());
    EXPECT_EQ(folvane::config::load_recent().front(), resolved(guide_path));

    // The first click replaced the index with the guide, so the page that holds the second link
    // must be loaded again.
    window->load_file(index);
    click_link(*window, QStringLiteral("sub/User%20Guide.md#install-steps"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("User Guide.md \u2014 Folvane"));
    EXPECT_GT(scroll_bar(*window)->value(), 0);
    EXPECT_TRUE(anchor_scrolled_into_view(*window, QStringLiteral("install-steps")));
    // The list is not cleared in this test, so this covers both clicks: neither document went to
    // an outside application.
    EXPECT_TRUE(desktop.opened_urls.isEmpty());
}

TEST_F(NavigationTest, AMissingDocumentShowsTheOpenErrorAndChangesNothing) {
    const QString index = write("index.md", "# Index\n\n[gone](gone.md#part)\n");
    auto window = make_window(true);
    window->load_file(index);
    // The page text and the recent list are captured before the click, so the checks below compare
    // against the state the failed open must leave untouched.
    const QString page = window->viewer->toPlainText();
    const auto recent = folvane::config::load_recent();

    follow(*window, QStringLiteral("gone.md#part"));
    ASSERT_EQ(desktop.critical.size(), 1);
    EXPECT_EQ(desktop.critical[0].title, QStringLiteral("Folvane"));
    // The message names the full path resolved from the index's folder, without the #part
    // fragment.
    EXPECT_EQ(desktop.critical[0].text,
              QStringLiteral("Could not open file:\n%1\n\nThe file does not exist.")
                  .arg(documents.filePath("gone.md")));
    EXPECT_EQ(window->viewer->toPlainText(), page);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("index.md \u2014 Folvane"));
    EXPECT_EQ(window->toc_tree->topLevelItem(0)->text(0), QStringLiteral("Index"));
    EXPECT_EQ(folvane::config::load_recent(), recent);
}

TEST_F(NavigationTest, OtherLocalFilesGoToTheirApplicationButProgramsDoNot) {
    const QString picture = write("images/cat.png", "not really a picture");
    write("setup.exe", "MZ");
    const QString index = write("index.md", "# Index\n");
    auto window = make_window();
    window->load_file(index);

    follow(*window, QStringLiteral("images/cat.png"));
    ASSERT_EQ(desktop.opened_urls.size(), 1);
    EXPECT_EQ(desktop.opened_urls[0], QUrl::fromLocalFile(picture));
    EXPECT_TRUE(desktop.critical.isEmpty());

    // The two rows fail for different reasons: setup.exe exists and is refused by kind, while
    // report.pdf is not written in this test and is refused because it is missing.
    const struct {
        const char* href;
        const char* reason;
    } refused[] = {
        {"setup.exe", "It is a program, and Folvane doesn't start programs."},
        {"report.pdf", "The file does not exist."},
    };
    for (const auto& row : refused) {
        // Without this the message from the previous row would still be counted and the size check
        // would fail on the second row.
        desktop.critical.clear();
        follow(*window, QString::fromUtf8(row.href));
        ASSERT_EQ(desktop.critical.size(), 1) << row.href;
        EXPECT_EQ(desktop.critical[0].text,
                  QStringLiteral("Could not open file:\n%1\n\n%2")
                      .arg(documents.filePath(QString::fromUtf8(row.href)),
                           QString::fromUtf8(row.reason)));
    }
    // Still the one entry from cat.png, so neither refused file was handed on.
    EXPECT_EQ(desktop.opened_urls.size(), 1);

    // A file the system has no application for is reported where the user acted.
    desktop.critical.clear();
    desktop.open_url_succeeds = false;
    follow(*window, QStringLiteral("images/cat.png"));
    ASSERT_EQ(desktop.critical.size(), 1);
    // Only the start is compared, up to the blank line after the path; the reason that follows is
    // left open here.
    EXPECT_TRUE(desktop.critical[0].text.startsWith(
        QStringLiteral("Could not open file:\n%1\n\n").arg(picture)));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("index.md \u2014 Folvane"));
}

// A name need not be UTF-8 on Unix; a link spells its bytes with percent-escapes, and those
// bytes, not their nearest text, name the file.
TEST_F(NavigationTest, LinksToNamesThatAreNotUtf8OpenTheFileByItsBytes) {
    // The paths in this test are joined as bytes. A byte such as 0xFF is not valid UTF-8, so going
    // through text could change the name.
    const QByteArray folder = QFile::encodeName(documents.path());
    const auto create = [&folder](const QByteArray& name, const QByteArray& content) {
        std::ofstream out((folder + "/" + name).toStdString(), std::ios::binary);
        out << content.toStdString();
        return out.good();
    };
    // The dot after \xff ends the hex escape. The file system must accept names that are not
    // UTF-8; one that rejects them stops the test here.
    ASSERT_TRUE(create("report\xff.pdf", "%PDF"));
    ASSERT_TRUE(create("notes\xe9.md", "# Latin-1 notes\n"));
    const QString index = write("index.md", "# Index\n");
    auto window = make_window();

    // Both spellings must reach the same file. The file URL is built from the folder's bytes, with
    // "/" exempt from escaping so that the path separators survive.
    const struct {
        const char* name;
        QString href;
    } pdf_links[] = {
        {"relative", QStringLiteral("report%FF.pdf")},
        {"file URL", QStringLiteral("file://") +
                         QString::fromLatin1(folder.toPercentEncoding("/")) +
                         QStringLiteral("/report%FF.pdf")},
    };
    for (const auto& row : pdf_links) {
        SCOPED_TRACE(row.name);
        window->load_file(index);
        desktop.opened_urls.clear();
        follow(*window, row.href);
        EXPECT_TRUE(desktop.critical.isEmpty())
            << (desktop.critical.isEmpty() ? "" : desktop.critical[0].text.toStdString());
        ASSERT_EQ(desktop.opened_urls.size(), 1);
        // The encoded forms are compared because %FF has no exact text form; a comparison of
        // decoded strings could not tell this byte from another invalid one.
        EXPECT_EQ(desktop.opened_urls[0].toEncoded(),
                  "file://" + folder.toPercentEncoding("/") + "/report%FF.pdf");
    }

    window->load_file(index);
    follow(*window, QStringLiteral("notes%E9.md"));
    EXPECT_TRUE(desktop.critical.isEmpty())
        << (desktop.critical.isEmpty() ? "" : desktop.critical[0].text.toStdString());
    ASSERT_EQ(window->toc_tree->topLevelItemCount(), 1);
    // The heading comes from the file's content, so it proves that the right file was read even
    // though its name cannot be shown exactly.
    EXPECT_EQ(window->toc_tree->topLevelItem(0)->text(0), QStringLiteral("Latin-1 notes"));
    // A lone 0xE9 is not valid UTF-8, so the title shows U+FFFD in its place. That replacement is
    // for display; opening by it would look for a different name.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("notes\uFFFD.md \u2014 Folvane"));

    // The escapes of a UTF-8 name still name it, and a name that is missing is still missing.
    const QString accented = write(QStringLiteral("caf\u00e9.md"), "# Caf\xc3\xa9\n");
    follow(*window, QStringLiteral("caf%C3%A9.md"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("caf\u00e9.md \u2014 Folvane"));
    // One byte away from the existing %FF file. Decoded as text, both names would hold the same
    // replacement character, so a lookup by text could not keep them apart.
    follow(*window, QStringLiteral("report%FE.pdf"));
    ASSERT_EQ(desktop.critical.size(), 1);
    EXPECT_TRUE(desktop.critical[0].text.endsWith(QStringLiteral("The file does not exist.")));
}

TEST_F(NavigationTest, BackAndForwardRestoreEachDocumentWhereItWasLeft) {
    const QString a = write("a.md", "# A\n\n[to b](b.md)\n\n" + long_document(2, 300));
    const QString b = write("b.md", "# B\n\n[to c](c.md)\n\n" + long_document(2, 300));
    const QString c = write("c.md", "# C\n\n" + long_document(2, 300));
    const QString d = write("d.md", "# D\n");
    auto window = make_active_window();
    const auto title = [&] { return window->windowTitle().section(QLatin1Char(' '), 0, 0); };

    window->load_file(a);
    // The places 1500, 700 and 300 differ on purpose: a restored value then shows which document's
    // place came back.
    scroll_bar(*window)->setValue(1500);
    follow(*window, QStringLiteral("b.md"));
    scroll_bar(*window)->setValue(700);
    follow(*window, QStringLiteral("c.md"));
    scroll_bar(*window)->setValue(300);
    ASSERT_EQ(title(), QStringLiteral("c.md"));

    const auto alt_key = [&](Qt::Key key) {
        QTest::keyClick(window->viewer, key, Qt::AltModifier);
    };
    const auto mouse = [&](Qt::MouseButton button) {
        press_mouse_button(window->viewer->viewport(), button);
    };
    // The rows form one sequence, each starting where the previous one ended, so they cannot be
    // reordered on their own. From c.md they visit b, a, a, b, c, c, b. The two rows that repeat a
    // page are the ends of the history, where the step must leave both title and scroll unchanged.
    const struct {
        const char* name;
        std::function<void()> step;
        const char* title;
        int scroll;
    } steps[] = {
        {"Alt+Left", [&] { alt_key(Qt::Key_Left); }, "b.md", 700},
        {"mouse back button", [&] { mouse(Qt::BackButton); }, "a.md", 1500},
        {"back at the start does nothing", [&] { alt_key(Qt::Key_Left); }, "a.md", 1500},
        {"mouse forward button", [&] { mouse(Qt::ForwardButton); }, "b.md", 700},
        {"Alt+Right", [&] { alt_key(Qt::Key_Right); }, "c.md", 300},
        {"forward at the end does nothing", [&] { alt_key(Qt::Key_Right); }, "c.md", 300},
        {"back button over the Contents pane",
         [&] { press_mouse_button(window->toc_tree->viewport(), Qt::BackButton); }, "b.md", 700},
    };
    for (const auto& row : steps) {
        row.step();
        EXPECT_EQ(title(), QString::fromUtf8(row.title)) << row.name;
        EXPECT_EQ(scroll_bar(*window)->value(), row.scroll) << row.name;
    }
    EXPECT_EQ(folvane::config::load_recent().front(), resolved(b)) << "a step opens the file";

    // Refresh reads the file again where the reader was but adds no entry: back still leads to
    // a.md.
    QTest::keyClick(window->viewer, Qt::Key_F5);
    EXPECT_EQ(scroll_bar(*window)->value(), 700);
    // Moves b.md from 700 to 250 before it is left, so the return below must use the newest place
    // and not the one stored earlier.
    scroll_bar(*window)->setValue(250);
    // Opening a document from the middle drops the forward entries (c.md).
    window->load_file(d);
    alt_key(Qt::Key_Left);
    EXPECT_EQ(title(), QStringLiteral("b.md"));
    EXPECT_EQ(scroll_bar(*window)->value(), 250);
    alt_key(Qt::Key_Right);
    EXPECT_EQ(title(), QStringLiteral("d.md"));
    // d.md is now the last entry. Had c.md survived the opening of d.md, this key would lead
    // there.
    alt_key(Qt::Key_Right);
    EXPECT_EQ(title(), QStringLiteral("d.md"));
    // Two steps go from d.md through b.md to a.md. If F5 had added an entry for b.md, the second
    // step would land on b.md again.
    alt_key(Qt::Key_Left);
    alt_key(Qt::Key_Left);
    EXPECT_EQ(title(), QStringLiteral("a.md"));
    EXPECT_TRUE(desktop.critical.isEmpty());
    (void)c;
}

// Where the viewer stood at each of its paints, on which page.
class PaintRecorder : public QObject {
public:
    struct Paint {
        QString top_block;  // the page's first line tells the pages apart
        int scroll;
    };

    // The viewer becomes the parent, yet the test keeps the recorder on the stack. It must
    // therefore be declared after the window: it is then destroyed first and leaves its parent's
    // child list before the viewer deletes its children.
    explicit PaintRecorder(const MainWindow& window) : QObject(window.viewer), _window(window) {
        // A scroll area paints its contents on the viewport, so the filter has to sit there and
        // not on the viewer itself.
        window.viewer->viewport()->installEventFilter(this);
    }

    std::vector<Paint> paints;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // A filter runs before the widget handles the event, so this records the page and
            // scroll value that the paint is about to use.
            paints.push_back({_window.viewer->document()->firstBlock().text(),
                              _window.viewer->verticalScrollBar()->value()});
        }
        // Returning false lets the paint go ahead; true would swallow it and leave the page
        // undrawn.
        return false;
    }

private:
    // Held by reference, so the window must outlive the recorder.
    const MainWindow& _window;
};

TEST_F(NavigationTest, ALongDocumentOpenedAtAStoredPlacePaintsThatPlaceFirst) {
    // Long enough for the open to show a first screen when it starts at the top.
    const QByteArray text = long_document(6, 2000);
    // Guards the premise of the test: a text of 307200 bytes or less might be opened in one go,
    // and the checks would then prove little.
    ASSERT_GT(text.size(), 300 * 1024);
    const QString path = write("long.md", text);
    const QString other = write("other.md", "# Other\n");
    constexpr int PLACE = 40000;

    // Each road has two halves: before runs ahead of the recorder and sets up the place, and open
    // is the action whose paints are judged.
    const struct {
        const char* name;
        std::function<void(MainWindow&)> before;  // leaves the long page's place at PLACE
        std::function<void(MainWindow&)> open;
    } roads[] = {
        {"start-up restore",
         [&](MainWindow&) { folvane::config::save_last_session(path.toStdString(), PLACE); },
         [&](MainWindow& window) {
             // The argument list holds just the program name, so no document is named and the
             // session saved above is what can bring the page back.
             folvane::open_initial_document(window, {QStringLiteral("folvane")});
         }},
        {"back",
         [&](MainWindow& window) {
             window.load_file(path, PLACE);
             // Opening another page leaves long.md in the history at PLACE, which gives Alt+Left
             // something to restore.
             window.load_file(other);
         },
         [&](MainWindow& window) {
             QTest::keyClick(window.viewer, Qt::Key_Left, Qt::AltModifier);
         }},
        {"refresh", [&](MainWindow& window) { window.load_file(path, PLACE); },
         [&](MainWindow& window) { QTest::keyClick(window.viewer, Qt::Key_F5); }},
        {"live reload", [&](MainWindow& window) { window.load_file(path, PLACE); },
         [&](MainWindow& window) {
             // The new text goes at the very end, so the layout above it stays the same and PLACE
             // still means the same spot. The wait below runs the event loop, and paints during
             // the reload are recorded too.
             write("long.md", text + "Appended.\n");
             EXPECT_TRUE(
                 QTest::qWaitFor([&] { return page_contains(window, QStringLiteral("Appended.")); },
                                 RELOAD_TIMEOUT_MS));
         }},
    };
    for (const auto& road : roads) {
        // The live reload row appends to this file, so each round begins from the same bytes.
        // Writing before the window exists keeps this from looking like an edit to an open
        // document.
        write("long.md", text);
        auto window = make_active_window();
        road.before(*window);
        PaintRecorder recorder(*window);
        road.open(*window);
        QTest::qWait(50);  // the paints the open left for the event loop

        int paints_of_the_page = 0;
        for (const PaintRecorder::Paint& paint : recorder.paints) {
            // Paints of other pages, such as other.md before the step back, have a different first
            // line and are allowed any scroll value.
            if (!paint.top_block.startsWith(QStringLiteral("Section 1"))) continue;
            ++paints_of_the_page;
            EXPECT_EQ(paint.scroll, PLACE) << road.name << ", paint " << paints_of_the_page;
        }
        // Without this check, a road that recorded no paint of the long page would pass, as the
        // loop above would have compared nothing.
        EXPECT_GT(paints_of_the_page, 0) << road.name;
        EXPECT_EQ(scroll_bar(*window)->value(), PLACE) << road.name;
        EXPECT_TRUE(desktop.critical.isEmpty()) << road.name;
    }
}

TEST_F(NavigationTest, AHistoryEntryThatFailsToLoadStaysForLater) {
    const QString a = write("a.md", "# A\n");
    const QString b = write("b.md", "# B\n");
    auto window = make_active_window();
    window->load_file(a);
    window->load_file(b);
    // Moving the file away makes the history entry fail while the entry itself still names the old
    // path.
    ASSERT_TRUE(QFile::rename(a, documents.filePath("a.moved")));

    QTest::keyClick(window->viewer, Qt::Key_Left, Qt::AltModifier);
    ASSERT_EQ(desktop.critical.size(), 1);
    EXPECT_TRUE(desktop.critical[0].text.startsWith(QStringLiteral("Could not open file:\n") + a));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("b.md \u2014 Folvane"));

    ASSERT_TRUE(QFile::rename(documents.filePath("a.moved"), a));
    // The same key must now succeed. Had the failed step dropped the entry or moved the current
    // position, it would not reach a.md.
    QTest::keyClick(window->viewer, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("a.md \u2014 Folvane"));
    // The entry ahead survived as well, so the failed attempt did not cut the history at either
    // side.
    QTest::keyClick(window->viewer, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("b.md \u2014 Folvane"));
}

// --- Details blocks --------------------------------------------------------------------------

TEST_F(NavigationTest, ASummaryClickOpensAndClosesItsBlockWhereTheReaderIs) {
    QByteArray text = "# Guide\n\n";
    // Filler above and below the block makes the page long enough to scroll to its middle, with
    // room left in both directions.
    for (int i = 0; i < 120; ++i) text += "Filler " + QByteArray::number(i) + ".\n\n";
    text +=
        "<details>\n<summary>More options</summary>\n\n## Hidden heading\n\nSecret text.\n\n"
        "</details>\n\n";
    for (int i = 0; i < 120; ++i) text += "Tail " + QByteArray::number(i) + ".\n\n";
    const QString path = write("details.md", text);
    auto window = make_window(true);
    window->load_file(path);
    // Walks the whole tree in display order, nested items included, so a heading below another one
    // is found too.
    const auto contents_titles = [&] {
        QStringList titles;
        for (QTreeWidgetItemIterator it(window->toc_tree); *it; ++it) titles << (*it)->text(0);
        return titles;
    };
    // Gives the distance from the top of the viewport to the summary line: the block's top in page
    // coordinates minus the scroll value. A block at 5000 with the bar at 4800 gives 200.
    const auto summary_top = [&] {
        const QTextBlock block =
            window->viewer->document()->find(QStringLiteral("More options")).block();
        return window->viewer->document()->documentLayout()->blockBoundingRect(block).top() -
               scroll_bar(*window)->value();
    };
    EXPECT_FALSE(page_contains(*window, QStringLiteral("Secret text.")));
    // The heading inside the closed block is missing from Contents too, not just from the page.
    EXPECT_EQ(contents_titles(), QStringList{QStringLiteral("Guide")});

    scroll_bar(*window)->setValue(scroll_bar(*window)->maximum() / 2);
    const int position = scroll_bar(*window)->value();
    ASSERT_GT(position, 0);
    const double top = summary_top();

    follow(*window, QStringLiteral("folvane-details:0"));
    EXPECT_TRUE(page_contains(*window, QStringLiteral("Secret text.")));
    EXPECT_EQ(contents_titles(),
              (QStringList{QStringLiteral("Guide"), QStringLiteral("Hidden heading")}));
    // Both checks are needed. The scroll value alone would miss a layout shift above the summary,
    // and the summary's distance alone would miss a shift that the scroll bar had made up for.
    EXPECT_EQ(scroll_bar(*window)->value(), position);
    EXPECT_DOUBLE_EQ(summary_top(), top);

    // The same link closes the block again, so one address serves as a toggle.
    follow(*window, QStringLiteral("folvane-details:0"));
    EXPECT_FALSE(page_contains(*window, QStringLiteral("Secret text.")));
    EXPECT_EQ(scroll_bar(*window)->value(), position);

    // Opened, then another document and back: a document opens as it is written.
    follow(*window, QStringLiteral("folvane-details:0"));
    window->load_file(write("other.md", "# Other\n"));
    window->load_file(path);
    EXPECT_FALSE(page_contains(*window, QStringLiteral("Secret text.")));
    EXPECT_TRUE(desktop.opened_urls.isEmpty());
    EXPECT_TRUE(desktop.critical.isEmpty());
}

}  // namespace

namespace {

TEST_F(NavigationTest, AJumpWithinThePageIsAStepBackAndForwardReturnThrough) {
    auto window = make_active_window();
    window->load_file(write("jumps.md", "[down to four](#section-4)\n\n" + long_document(6, 150)));
    scroll_bar(*window)->setValue(0);
    // Created after the load, so the signals of the load itself are not counted and the total can
    // be held to zero.
    const QSignalSpy page_set(window->viewer, &QTextBrowser::textChanged);

    click_link(*window, QStringLiteral("#section-4"));
    ASSERT_TRUE(anchor_scrolled_into_view(*window, QStringLiteral("section-4")));
    const int at_four = scroll_bar(*window)->value();
    // The reader leaves from 500 pixels below the landing point, so going forward must restore the
    // place that was left, not jump to the anchor again. The page needs that much room below the
    // heading, or the scroll bar would clamp the value.
    scroll_bar(*window)->setValue(at_four + 500);  // read on a little

    QTest::keyClick(window->viewer, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(scroll_bar(*window)->value(), 0);
    QTest::keyClick(window->viewer, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(scroll_bar(*window)->value(), at_four + 500);
    // A second trip back shows that stepping forward did not use up or overwrite the entry at the
    // top.
    QTest::keyClick(window->viewer, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(scroll_bar(*window)->value(), 0);
    EXPECT_EQ(page_set.count(), 0);  // stepping within the page never read it again
    EXPECT_EQ(window->windowTitle(), QStringLiteral("jumps.md \u2014 Folvane"));
}

TEST_F(NavigationTest, HoveringALinkShowsWhereItLeads) {
    write("other.md", "# Other\n");
    const QString path = write("links.md",
                               "# Top\n\n"
                               "[outside](https://example.org/a%20b?q=1) "
                               "[document](other.md#part) "
                               "[picture](pictures/p.png) "
                               "[here](#top)\n");
    auto window = make_active_window();
    window->load_file(path);
    auto* label = window->viewer->findChild<QLabel*>(QStringLiteral("linkTarget"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisible());

    // Web addresses are shown with %20 decoded, local links as a full path with native separators
    // and any fragment kept, and links within the page as written. The picture is not created in
    // this test, so its label does not depend on the file being there.
    const struct {
        const char* href;
        QString shown;
    } rows[] = {
        {"https://example.org/a%20b?q=1", QStringLiteral("https://example.org/a b?q=1")},
        {"other.md#part", QDir::toNativeSeparators(documents.filePath("other.md")) + "#part"},
        {"pictures/p.png", QDir::toNativeSeparators(documents.filePath("pictures/p.png"))},
        {"#top", QStringLiteral("#top")},
    };
    QWidget* page = window->viewer->viewport();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.href);
        // A negative position means the link was not found, and no rectangle could be worked out
        // from it.
        const int position = link_position(*window->viewer->document(), row.href);
        ASSERT_GE(position, 0);
        const QRect link = rect_in_viewport(*window, position);
        // Three pixels in from the left edge puts the pointer on the link's text and not on its
        // border.
        QTest::mouseMove(page, QPoint(link.left() + 3, link.center().y()));
        // The label may appear only after events are processed, so this keeps checking for a while
        // instead of looking once.
        QTRY_VERIFY(label->isVisible());
        EXPECT_EQ(label->text(), row.shown);
        // At the bottom of the page, inside it.
        const QRect shown(label->mapTo(window->viewer, QPoint(0, 0)), label->size());
        EXPECT_TRUE(page->geometry().contains(shown));
        EXPECT_GT(shown.top(), page->geometry().center().y());

        // The links sit near the top of a short page, so a point at mid-height by the right edge
        // has none under it. Waiting for the label to vanish also means the next row cannot pass
        // on a label left over from this one.
        QTest::mouseMove(page, QPoint(page->width() - 5, page->height() / 2));  // off the link
        QTRY_VERIFY(!label->isVisible());
    }
}

}  // namespace
