#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "config.h"
#include "document_watcher.h"
#include "link_target.h"
#include "local_path.h"
#include "navigation_history.h"
#include "utf8_path.h"
#include "window_test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

using folvane::LinkKind;
using folvane::MainWindow;
using folvane::NavigationHistory;
using namespace window_test;

constexpr int RELOAD_TIMEOUT_MS = 3000;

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
    history.move(-1, 999.0);  // c.md left at 999
    EXPECT_EQ(history.peek(-1)->scroll_y, 150.0);
    EXPECT_EQ(history.peek(1)->path, "c.md");
    EXPECT_EQ(history.peek(1)->scroll_y, 999.0);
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
    EXPECT_EQ(history.entries().front().path, "5.md");
    EXPECT_EQ(history.current_index(), NavigationHistory::MAX_ENTRIES - 1);
}

// --- Link classification -------------------------------------------------------------------

TEST(LinkClassification, SortsLinksByHowTheyAreFollowed) {
    const QString base = QDir::cleanPath(QDir::temp().filePath(QStringLiteral("docs")));
    const auto in_base = [&](const char* name) {
        return QDir::cleanPath(base + QLatin1Char('/') + QString::fromUtf8(name));
    };
    const struct {
        const char* name;
        const char* href;
        QString base_dir;
        LinkKind kind;
        QString path;
    } cases[] = {
        {"relative document", "guide.md", base, LinkKind::markdown_document, in_base("guide.md")},
        {"with fragment", "guide.md#install", base, LinkKind::markdown_document,
         in_base("guide.md")},
        {"up and into a folder", "../other/notes.markdown", base, LinkKind::markdown_document,
         in_base("../other/notes.markdown")},
        {"percent-encoded name", "My%20Notes%20%C3%BC.MD", base, LinkKind::markdown_document,
         in_base("My Notes \xC3\xBC.MD")},
        {"every listed suffix: .txt", "read.TXT", base, LinkKind::markdown_document,
         in_base("read.TXT")},
        {"every listed suffix: .mkd", "a.mkd", base, LinkKind::markdown_document, in_base("a.mkd")},
        {"every listed suffix: .mdown", "a.mdown", base, LinkKind::markdown_document,
         in_base("a.mdown")},
        {"file URL", "file:///srv/notes/x.md", base, LinkKind::markdown_document,
         QStringLiteral("/srv/notes/x.md")},
        {"absolute path", "/srv/notes/x.md", base, LinkKind::markdown_document,
         QStringLiteral("/srv/notes/x.md")},
        {"same page", "#top", base, LinkKind::same_page, {}},
        {"same page on the welcome page", "#top", {}, LinkKind::same_page, {}},
        {"image", "img/cat.png", base, LinkKind::local_file, in_base("img/cat.png")},
        {"PDF by file URL", "file:///srv/a.pdf", base, LinkKind::local_file,
         QStringLiteral("/srv/a.pdf")},
        {"suffix inside the name only", "archive.md.zip", base, LinkKind::local_file,
         in_base("archive.md.zip")},
        {"hidden name has no suffix", ".md", base, LinkKind::local_file, in_base(".md")},
        {"folder", "sub/", base, LinkKind::local_file, in_base("sub")},
        {"Windows program", "setup.EXE", base, LinkKind::program, in_base("setup.EXE")},
        {"script host", "run.vbs", base, LinkKind::program, in_base("run.vbs")},
        {"desktop launcher", "file:///srv/x.desktop", base, LinkKind::program,
         QStringLiteral("/srv/x.desktop")},
        {"https", "https://example.org/a.md", base, LinkKind::external, {}},
        {"http in capitals", "HTTP://example.org", base, LinkKind::external, {}},
        {"mailto", "mailto:someone@example.org", base, LinkKind::external, {}},
        {"other scheme", "ftp://example.org/a.md", base, LinkKind::ignored, {}},
        {"network-path reference", "//host/share/a.md", base, LinkKind::ignored, {}},
        {"empty", "", base, LinkKind::ignored, {}},
        {"relative without a document", "guide.md", {}, LinkKind::ignored, {}},
    };
    for (const auto& row : cases) {
        const folvane::LinkTarget target =
            folvane::classify_link(QUrl(QString::fromUtf8(row.href)), row.base_dir);
        EXPECT_EQ(target.kind, row.kind) << row.name;
        EXPECT_EQ(target.local_path, row.path) << row.name;
    }
}

TEST(LocalPath, EveryNameKeepsItsBytesThroughTheWindowsPaths) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;  // the path as the window holds it
    } cases[] = {
        {"ascii", "/srv/a.md", QStringLiteral("/srv/a.md")},
        {"utf8", "/srv/caf\xc3\xa9.md", QStringLiteral("/srv/caf\u00e9.md")},
        {"latin1_byte", "/srv/caf\xe9.md", QStringLiteral("/srv/caf") + QChar(0xDCE9) + ".md"},
        {"cut_sequence", "/srv/\xe2\x82", QStringLiteral("/srv/") + QChar(0xDCE2) + QChar(0xDC82)},
        {"overlong_slash", "/srv/\xc0\xaf",
         QStringLiteral("/srv/") + QChar(0xDCC0) + QChar(0xDCAF)},
        {"encoded_surrogate", "\xed\xa0\x80",
         QString() + QChar(0xDCED) + QChar(0xDCA0) + QChar(0xDC80)},
        {"emoji", "/\xf0\x9f\x98\x80", QStringLiteral("/\U0001F600")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(folvane::path_from_local_bytes(row.bytes), row.text);
        EXPECT_EQ(folvane::local_bytes_of_path(row.text), row.bytes);
        EXPECT_EQ(folvane::native_path(row.text).native(), row.bytes.toStdString());
    }
}

// --- In the window -------------------------------------------------------------------------

class NavigationTest : public WindowTest {
protected:
    static void follow(MainWindow& window, const QString& href) {
        emit window.viewer->anchorClicked(QUrl(href));
    }

    static void press_mouse_button(QWidget* widget, Qt::MouseButton button) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    static void replace_by_rename(const QString& path, const QByteArray& content,
                                  const QString& temporary) {
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        std::error_code error;
        std::filesystem::rename(folvane::path_from_utf8(temporary.toStdString()),
                                folvane::path_from_utf8(path.toStdString()), error);
        ASSERT_FALSE(error) << error.message();
    }

    static bool page_contains(const MainWindow& window, const QString& text) {
        return window.viewer->toPlainText().contains(text);
    }

    static QString selected_anchor(const MainWindow& window) {
        const QTreeWidgetItem* item = window.toc_tree->currentItem();
        return item != nullptr ? item->data(0, Qt::UserRole).toString() : QString();
    }

    static void select_contents_row(MainWindow& window, const QString& title) {
        for (QTreeWidgetItemIterator it(window.toc_tree); *it; ++it) {
            if ((*it)->text(0) == title) {
                window.toc_tree->setCurrentItem(*it);
                emit window.toc_tree->itemClicked(*it, 0);
                return;
            }
        }
        ADD_FAILURE() << "no Contents row " << title.toStdString();
    }
};

TEST_F(NavigationTest, LocalDocumentLinksOpenInTheViewerAndReachTheFragment) {
    QByteArray guide = "# Guide\n\n";
    for (int i = 0; i < 300; ++i) guide += "Filler " + QByteArray::number(i) + ".\n\n";
    guide += "## Install steps\n\nRun it.\n";
    const QString guide_path = write("sub/User Guide.md", guide);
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
    EXPECT_EQ(scroll_bar(*window)->value(), 0);
    EXPECT_TRUE(window->viewer->source().isEmpty()) << "the viewer loaded the file itself";
    ASSERT_FALSE(folvane::config::load_recent().empty());
    EXPECT_EQ(folvane::config::load_recent().front(), resolved(guide_path));

    window->load_file(index);
    click_link(*window, QStringLiteral("sub/User%20Guide.md#install-steps"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("User Guide.md \u2014 Folvane"));
    EXPECT_GT(scroll_bar(*window)->value(), 0);
    EXPECT_TRUE(anchor_scrolled_into_view(*window, QStringLiteral("install-steps")));
    EXPECT_TRUE(desktop.opened_urls.isEmpty());
}

TEST_F(NavigationTest, AMissingDocumentShowsTheOpenErrorAndChangesNothing) {
    const QString index = write("index.md", "# Index\n\n[gone](gone.md#part)\n");
    auto window = make_window(true);
    window->load_file(index);
    const QString page = window->viewer->toPlainText();
    const auto recent = folvane::config::load_recent();

    follow(*window, QStringLiteral("gone.md#part"));
    ASSERT_EQ(desktop.critical.size(), 1);
    EXPECT_EQ(desktop.critical[0].title, QStringLiteral("Folvane"));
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

    const struct {
        const char* href;
        const char* reason;
    } refused[] = {
        {"setup.exe", "It is a program, and Folvane doesn't start programs."},
        {"report.pdf", "The file does not exist."},
    };
    for (const auto& row : refused) {
        desktop.critical.clear();
        follow(*window, QString::fromUtf8(row.href));
        ASSERT_EQ(desktop.critical.size(), 1) << row.href;
        EXPECT_EQ(desktop.critical[0].text,
                  QStringLiteral("Could not open file:\n%1\n\n%2")
                      .arg(documents.filePath(QString::fromUtf8(row.href)),
                           QString::fromUtf8(row.reason)));
    }
    EXPECT_EQ(desktop.opened_urls.size(), 1);

    // A file the system has no application for is reported where the user acted.
    desktop.critical.clear();
    desktop.open_url_succeeds = false;
    follow(*window, QStringLiteral("images/cat.png"));
    ASSERT_EQ(desktop.critical.size(), 1);
    EXPECT_TRUE(desktop.critical[0].text.startsWith(
        QStringLiteral("Could not open file:\n%1\n\n").arg(picture)));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("index.md \u2014 Folvane"));
}

// A name need not be UTF-8 on Unix; a link spells its bytes with percent-escapes, and those
// bytes, not their nearest text, name the file.
TEST_F(NavigationTest, LinksToNamesThatAreNotUtf8OpenTheFileByItsBytes) {
    const QByteArray folder = QFile::encodeName(documents.path());
    const auto create = [&folder](const QByteArray& name, const QByteArray& content) {
        std::ofstream out((folder + "/" + name).toStdString(), std::ios::binary);
        out << content.toStdString();
        return out.good();
    };
    ASSERT_TRUE(create("report\xff.pdf", "%PDF"));
    ASSERT_TRUE(create("notes\xe9.md", "# Latin-1 notes\n"));
    const QString index = write("index.md", "# Index\n");
    auto window = make_window();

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
        EXPECT_EQ(desktop.opened_urls[0].toEncoded(),
                  "file://" + folder.toPercentEncoding("/") + "/report%FF.pdf");
    }

    window->load_file(index);
    follow(*window, QStringLiteral("notes%E9.md"));
    EXPECT_TRUE(desktop.critical.isEmpty())
        << (desktop.critical.isEmpty() ? "" : desktop.critical[0].text.toStdString());
    ASSERT_EQ(window->toc_tree->topLevelItemCount(), 1);
    EXPECT_EQ(window->toc_tree->topLevelItem(0)->text(0), QStringLiteral("Latin-1 notes"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("notes\uFFFD.md \u2014 Folvane"));

    // The escapes of a UTF-8 name still name it, and a name that is missing is still missing.
    const QString accented = write(QStringLiteral("caf\u00e9.md"), "# Caf\xc3\xa9\n");
    follow(*window, QStringLiteral("caf%C3%A9.md"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("caf\u00e9.md \u2014 Folvane"));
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
    scroll_bar(*window)->setValue(250);
    // Opening a document from the middle drops the forward entries (c.md).
    window->load_file(d);
    alt_key(Qt::Key_Left);
    EXPECT_EQ(title(), QStringLiteral("b.md"));
    EXPECT_EQ(scroll_bar(*window)->value(), 250);
    alt_key(Qt::Key_Right);
    EXPECT_EQ(title(), QStringLiteral("d.md"));
    alt_key(Qt::Key_Right);
    EXPECT_EQ(title(), QStringLiteral("d.md"));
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

    explicit PaintRecorder(const MainWindow& window) : QObject(window.viewer), _window(window) {
        window.viewer->viewport()->installEventFilter(this);
    }

    std::vector<Paint> paints;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            paints.push_back({_window.viewer->document()->firstBlock().text(),
                              _window.viewer->verticalScrollBar()->value()});
        }
        return false;
    }

private:
    const MainWindow& _window;
};

TEST_F(NavigationTest, ALongDocumentOpenedAtAStoredPlacePaintsThatPlaceFirst) {
    // Long enough for the open to show a first screen when it starts at the top.
    const QByteArray text = long_document(6, 2000);
    ASSERT_GT(text.size(), 300 * 1024);
    const QString path = write("long.md", text);
    const QString other = write("other.md", "# Other\n");
    constexpr int PLACE = 40000;

    const struct {
        const char* name;
        std::function<void(MainWindow&)> before;  // leaves the long page's place at PLACE
        std::function<void(MainWindow&)> open;
    } roads[] = {
        {"start-up restore",
         [&](MainWindow&) { folvane::config::save_last_session(path.toStdString(), PLACE); },
         [&](MainWindow& window) {
             folvane::open_initial_document(window, {QStringLiteral("folvane")});
         }},
        {"back",
         [&](MainWindow& window) {
             window.load_file(path, PLACE);
             window.load_file(other);
         },
         [&](MainWindow& window) {
             QTest::keyClick(window.viewer, Qt::Key_Left, Qt::AltModifier);
         }},
        {"refresh", [&](MainWindow& window) { window.load_file(path, PLACE); },
         [&](MainWindow& window) { QTest::keyClick(window.viewer, Qt::Key_F5); }},
        {"live reload", [&](MainWindow& window) { window.load_file(path, PLACE); },
         [&](MainWindow& window) {
             write("long.md", text + "Appended.\n");
             EXPECT_TRUE(
                 QTest::qWaitFor([&] { return page_contains(window, QStringLiteral("Appended.")); },
                                 RELOAD_TIMEOUT_MS));
         }},
    };
    for (const auto& road : roads) {
        write("long.md", text);
        auto window = make_active_window();
        road.before(*window);
        PaintRecorder recorder(*window);
        road.open(*window);
        QTest::qWait(50);  // the paints the open left for the event loop

        int paints_of_the_page = 0;
        for (const PaintRecorder::Paint& paint : recorder.paints) {
            if (!paint.top_block.startsWith(QStringLiteral("Section 1"))) continue;
            ++paints_of_the_page;
            EXPECT_EQ(paint.scroll, PLACE) << road.name << ", paint " << paints_of_the_page;
        }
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
    ASSERT_TRUE(QFile::rename(a, documents.filePath("a.moved")));

    QTest::keyClick(window->viewer, Qt::Key_Left, Qt::AltModifier);
    ASSERT_EQ(desktop.critical.size(), 1);
    EXPECT_TRUE(desktop.critical[0].text.startsWith(QStringLiteral("Could not open file:\n") + a));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("b.md \u2014 Folvane"));

    ASSERT_TRUE(QFile::rename(documents.filePath("a.moved"), a));
    QTest::keyClick(window->viewer, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("a.md \u2014 Folvane"));
    QTest::keyClick(window->viewer, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("b.md \u2014 Folvane"));
}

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

// --- Zoom ----------------------------------------------------------------------------------

TEST_F(NavigationTest, ZoomScalesThePageTextOnlyAndOutlivesADocumentSwitch) {
    const QString first = write("first.md", "# Heading\n\nBody text.\n");
    const QString second = write("second.md", "# Another heading\n\nMore text.\n");
    auto window = make_active_window();
    window->load_file(first);
    const auto page_size = [&] { return window->viewer->font().pointSizeF(); };
    const auto heading_height = [&] {
        QTextDocument* document = window->viewer->document();
        return document->documentLayout()->blockBoundingRect(document->firstBlock()).height();
    };
    const double base = page_size();
    const double base_heading = heading_height();
    const QFont app_title_font = window->title_label->font();
    const QFont contents_font = window->toc_tree->font();
    const QKeySequence zoom_in = QKeySequence::keyBindings(QKeySequence::ZoomIn)
                                     .value(0, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    const QKeySequence zoom_out = QKeySequence::keyBindings(QKeySequence::ZoomOut)
                                      .value(0, QKeySequence(Qt::CTRL | Qt::Key_Minus));

    QTest::keySequence(window->viewer, zoom_in);
    QTest::keySequence(window->viewer, zoom_in);
    QTest::keyClick(window->toc_tree, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(page_size(), base + 3);
    EXPECT_GT(heading_height(), base_heading * (base + 2) / base) << "headings scale too";
    EXPECT_EQ(window->title_label->font(), app_title_font);
    EXPECT_EQ(window->toc_tree->font(), contents_font);

    window->load_file(second);
    EXPECT_DOUBLE_EQ(page_size(), base + 3) << "kept for the next document";
    EXPECT_GT(heading_height(), base_heading * (base + 2) / base);

    QTest::keySequence(window->viewer, zoom_out);
    EXPECT_DOUBLE_EQ(page_size(), base + 2);
    QTest::keyClick(window->viewer, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(page_size(), base);
    EXPECT_DOUBLE_EQ(heading_height(), base_heading);
    QTest::keySequence(window->viewer, zoom_out);
    EXPECT_DOUBLE_EQ(page_size(), base - 1);

    // Zooming out stops at a readable size instead of making the text vanish.
    for (int i = 0; i < 50; ++i) QTest::keySequence(window->viewer, zoom_out);
    EXPECT_GT(page_size(), 0);
    const double smallest = page_size();
    QTest::keySequence(window->viewer, zoom_out);
    EXPECT_DOUBLE_EQ(page_size(), smallest);
    QTest::keyClick(window->viewer, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(page_size(), base);
}

TEST_F(NavigationTest, CtrlWheelOverThePageZoomsAndAPlainWheelScrolls) {
    auto window = make_window(true);
    window->load_file(write("long.md", long_document(2, 300)));
    const double base = window->viewer->font().pointSizeF();
    QWidget* page = window->viewer->viewport();
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(page->width() / 2.0, page->height() / 2.0);
        QWheelEvent event(at, page->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page, &event);
    };

    wheel(240, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), base + 2);
    EXPECT_EQ(scroll_bar(*window)->value(), 0);
    wheel(-120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), base + 1);

    wheel(-120, Qt::NoModifier);
    EXPECT_GT(scroll_bar(*window)->value(), 0);
    EXPECT_DOUBLE_EQ(window->viewer->font().pointSizeF(), base + 1);
}

TEST_F(NavigationTest, PageKeysKeepALineOfThePreviousScreenInView) {
    // Each line holds words of its own, so the line at an edge of the view is found by them.
    // Page text is laid out taller than the viewer's font says, and table rows taller still.
    const auto word = [](int i) { return QByteArray("w") + QByteArray::number(10000 + i); };
    QByteArray code = "```\n";
    for (int i = 0; i < 1500; ++i) code += word(i) + "\n";
    code += "```\n";
    QByteArray prose;
    for (int i = 0; i < 3000; ++i) prose += word(i) + (i % 60 == 59 ? "\n\n" : " ");
    QByteArray table = "| Area | Team |\n| --- | --- |\n";
    for (int i = 0; i < 400; ++i) table += "| " + word(i) + " | @team |\n";
    const struct {
        const char* name;
        const QByteArray& text;
    } pages[] = {{"code lines", code}, {"paragraphs", prose}, {"table rows", table}};

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int direction;
    } rows[] = {
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, 1},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, -1},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, -1},
    };
    auto window = make_window(true);
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        window->load_file(write("page.md", page.text));
        QScrollBar* bar = scroll_bar(*window);
        const int height = window->viewer->viewport()->height();
        ASSERT_GT(bar->maximum(), 4 * height);
        std::vector<int> words;
        const QString shown = window->viewer->document()->toPlainText();
        for (qsizetype at = shown.indexOf(u'w'); at >= 0; at = shown.indexOf(u'w', at + 1))
            words.push_back(static_cast<int>(at));
        // Several starts, so that the edge falls on different parts of a line.
        for (int start = bar->maximum() / 2; start < bar->maximum() / 2 + 60; start += 7) {
            for (const auto& row : rows) {
                bar->setValue(start);
                // The last line in view going down, the first going up, whole or cut by the
                // edge: it must be wholly in view after the step.
                int kept = -1;
                for (const int position : words) {
                    const QRect line = rect_in_viewport(*window, position);
                    if (row.direction > 0 ? line.top() < height : line.bottom() > 0) {
                        if (row.direction > 0 || kept < 0) kept = position;
                    }
                    if (line.top() >= height) break;
                }
                ASSERT_GE(kept, 0);
                QTest::keyClick(window->viewer, row.key, row.modifiers);
                const int moved = (bar->value() - start) * row.direction;
                EXPECT_GT(moved, height * 3 / 4) << row.name << " from " << start;
                const QRect line = rect_in_viewport(*window, kept);
                EXPECT_GE(line.top(), 0)
                    << row.name << " from " << start << " moved " << moved << " of " << height;
                EXPECT_LE(line.bottom(), height)
                    << row.name << " from " << start << " moved " << moved << " of " << height;
            }
        }
    }
}

// --- Details blocks --------------------------------------------------------------------------

TEST_F(NavigationTest, ASummaryClickOpensAndClosesItsBlockWhereTheReaderIs) {
    QByteArray text = "# Guide\n\n";
    for (int i = 0; i < 120; ++i) text += "Filler " + QByteArray::number(i) + ".\n\n";
    text +=
        "<details>\n<summary>More options</summary>\n\n## Hidden heading\n\nSecret text.\n\n"
        "</details>\n\n";
    for (int i = 0; i < 120; ++i) text += "Tail " + QByteArray::number(i) + ".\n\n";
    const QString path = write("details.md", text);
    auto window = make_window(true);
    window->load_file(path);
    const auto contents_titles = [&] {
        QStringList titles;
        for (QTreeWidgetItemIterator it(window->toc_tree); *it; ++it) titles << (*it)->text(0);
        return titles;
    };
    const auto summary_top = [&] {
        const QTextBlock block =
            window->viewer->document()->find(QStringLiteral("More options")).block();
        return window->viewer->document()->documentLayout()->blockBoundingRect(block).top() -
               scroll_bar(*window)->value();
    };
    EXPECT_FALSE(page_contains(*window, QStringLiteral("Secret text.")));
    EXPECT_EQ(contents_titles(), QStringList{QStringLiteral("Guide")});

    scroll_bar(*window)->setValue(scroll_bar(*window)->maximum() / 2);
    const int position = scroll_bar(*window)->value();
    ASSERT_GT(position, 0);
    const double top = summary_top();

    follow(*window, QStringLiteral("folvane-details:0"));
    EXPECT_TRUE(page_contains(*window, QStringLiteral("Secret text.")));
    EXPECT_EQ(contents_titles(),
              (QStringList{QStringLiteral("Guide"), QStringLiteral("Hidden heading")}));
    EXPECT_EQ(scroll_bar(*window)->value(), position);
    EXPECT_DOUBLE_EQ(summary_top(), top);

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
    const QSignalSpy page_set(window->viewer, &QTextBrowser::textChanged);

    click_link(*window, QStringLiteral("#section-4"));
    ASSERT_TRUE(anchor_scrolled_into_view(*window, QStringLiteral("section-4")));
    const int at_four = scroll_bar(*window)->value();
    scroll_bar(*window)->setValue(at_four + 500);  // read on a little

    QTest::keyClick(window->viewer, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(scroll_bar(*window)->value(), 0);
    QTest::keyClick(window->viewer, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(scroll_bar(*window)->value(), at_four + 500);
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
        const int position = link_position(*window->viewer->document(), row.href);
        ASSERT_GE(position, 0);
        const QRect link = rect_in_viewport(*window, position);
        QTest::mouseMove(page, QPoint(link.left() + 3, link.center().y()));
        QTRY_VERIFY(label->isVisible());
        EXPECT_EQ(label->text(), row.shown);
        // At the bottom of the page, inside it.
        const QRect shown(label->mapTo(window->viewer, QPoint(0, 0)), label->size());
        EXPECT_TRUE(page->geometry().contains(shown));
        EXPECT_GT(shown.top(), page->geometry().center().y());

        QTest::mouseMove(page, QPoint(page->width() - 5, page->height() / 2));  // off the link
        QTRY_VERIFY(!label->isVisible());
    }
}

}  // namespace
