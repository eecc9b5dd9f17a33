#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>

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

const QString WELCOME_LINE = QStringLiteral("A read-only Markdown viewer.");

// The scroll bar's maximum once the page is fully laid out and Qt has caught up with it.
int settled_maximum(const MainWindow& window) {
    window.viewer->document()->documentLayout()->documentSize();  // finishes the layout
    const QScrollBar* bar = window.viewer->verticalScrollBar();
    int stable_rounds = 0;
    int last = bar->maximum();
    for (int round = 0; round < 200 && stable_rounds < 4; ++round) {
        QTest::qWait(25);
        stable_rounds = bar->maximum() == last ? stable_rounds + 1 : 0;
        last = bar->maximum();
    }
    return last;
}

// --- Start-up ------------------------------------------------------------------------------

enum class Argument {
    none,
    existing_file,
    missing_file,
    directory,
    existing_after_double_dash,
    missing_with_a_line_feed,
};
enum class Shown { argument, last_session, welcome };

struct StartUpCase {
    const char* name;
    Argument argument;
    bool reopen;
    bool last_file_exists;
    Shown expected;
    const char* error_line = "";  // what standard error says, with the documents' folder as %1
};

// What the code under test writes to standard error while `run` runs.
std::string standard_error_of(const std::function<void()>& run) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    run();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::rewind(capture);
    std::string text;
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

void PrintTo(const StartUpCase& row, std::ostream* out) {
    *out << row.name;
}

class StartUp : public WindowTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUp, OpensTheRightFirstDocument) {
    const StartUpCase& row = GetParam();
    const QString last = write("last.md", "# Last\n\ntext\n");
    const QString given = write("given.md", "# Given\n");
    folvane::config::save_last_session(last.toStdString(), 0.0);
    folvane::config::set_reopen_on_startup(row.reopen);
    if (!row.last_file_exists) {
        ASSERT_TRUE(QFile::remove(last));
    }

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
            arguments << QStringLiteral("--") << given;
            break;
        case Argument::missing_with_a_line_feed:
            arguments << documents.filePath("absent") + QStringLiteral("\n\u202E.md");
            break;
    }

    auto window = make_window(true);
    const std::string error =
        standard_error_of([&] { folvane::open_initial_document(*window, arguments); });
    EXPECT_EQ(
        QString::fromStdString(error),
        *row.error_line ? QString::fromUtf8(row.error_line).arg(documents.path()) : QString());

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
    EXPECT_TRUE(folvane::config::load_recent().empty());
}

// --- Loading -------------------------------------------------------------------------------

TEST_F(WindowTest, LoadShowsTheDocumentAndRecordsIt) {
    const QString path = write("notes/Reading List.md", "# Books\n\nSome *text*.\n");
    auto window = make_window();
    window->load_file(path);

    EXPECT_TRUE(desktop.critical.isEmpty());
    EXPECT_TRUE(window->viewer->toPlainText().contains(QStringLiteral("Some text.")));
    ASSERT_EQ(window->toc_tree->topLevelItemCount(), 1);
    EXPECT_EQ(window->toc_tree->topLevelItem(0)->text(0), QStringLiteral("Books"));
    EXPECT_EQ(window->title_label->text(), QStringLiteral("Reading List.md"));
    EXPECT_EQ(window->title_label->toolTip(), path);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Reading List.md \u2014 Folvane"));
    EXPECT_EQ(window->viewer->searchPaths(), QStringList{documents.filePath("notes")});
    EXPECT_EQ(window->viewer->document()->documentMargin(), 24);
    const auto recent = folvane::config::load_recent();
    ASSERT_FALSE(recent.empty());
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
    scroll_bar(*window)->setValue(settled_maximum(*window));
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
    const QVariant image =
        page->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/dot.png")));
    EXPECT_FALSE(dot.isNull());
    EXPECT_EQ(qvariant_cast<QPixmap>(image).size(), dot.size()) << "found beside the document";

    QTest::qWait(50);
    EXPECT_TRUE(long_page.isNull()) << "the long page is deleted after the repaint";
    EXPECT_EQ(window->viewer->document(), page);
}

// Odd but readable files open like any other, replacing the previous document.
struct OpenCase {
    const char* name;
    const char* file;  // UTF-8, inside the documents folder
    QByteArray content;
    QStringList contents;  // every Contents row, depth-first
    const char* page;      // text the page shows; "" for a blank page
};

void PrintTo(const OpenCase& row, std::ostream* out) {
    *out << row.name;
}

class LoadOddFile : public WindowTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(LoadOddFile, OpensAndReplacesThePreviousDocument) {
    const OpenCase& row = GetParam();
    auto window = make_window();
    window->load_file(write("before.md", "# Before\n\nold text\n"));
    const QString path = write(QString::fromUtf8(row.file), row.content);

    window->load_file(path);

    EXPECT_TRUE(desktop.critical.isEmpty());
    const QString page = window->viewer->toPlainText();
    if (*row.page == '\0') {
        EXPECT_TRUE(page.trimmed().isEmpty()) << page.toStdString();
    } else {
        EXPECT_TRUE(page.contains(QString::fromUtf8(row.page))) << page.toStdString();
    }
    EXPECT_FALSE(page.contains(QStringLiteral("old text")));
    EXPECT_FALSE(page.contains(QChar(0xFEFF)));
    QStringList contents;
    for (QTreeWidgetItemIterator it(window->toc_tree); *it; ++it) contents << (*it)->text(0);
    EXPECT_EQ(contents, row.contents);
    const QString file_name = QFileInfo(path).fileName();
    EXPECT_EQ(window->title_label->text(), file_name);
    EXPECT_EQ(window->title_label->toolTip(), path);
    EXPECT_EQ(window->windowTitle(), file_name + QStringLiteral(" \u2014 Folvane"));
    const auto recent = folvane::config::load_recent();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), resolved(path));
}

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
    bool needs_unprivileged = false;
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

class LoadFailure : public WindowTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void check_failure_shows_the_reason();

    QString make_broken(Broken kind) {
        switch (kind) {
            case Broken::missing:
                return documents.filePath("gone.md");
            case Broken::directory: {
                const QString path = documents.filePath("folder.md");
                QDir().mkpath(path);
                return path;
            }
            case Broken::named_pipe: {
                const QString path = documents.filePath("pipe.md");
#if !defined(_WIN32)
                EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
                return path;
            }
            case Broken::invalid_utf8:
                return write("latin1.md", "# Title\nca\xE7\x61 va\n");
            case Broken::too_large: {
                // Sparse, so the test stays cheap; no byte of it is ever read.
                const QString path = write("huge.md", "");
                QFile file(path);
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
                EXPECT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), path));
                return path;
            }
            case Broken::link_loop: {
                const QString path = documents.filePath("loop.md");
                EXPECT_TRUE(QFile::link(documents.filePath("back.md"), path));
                EXPECT_TRUE(QFile::link(path, documents.filePath("back.md")));
                return path;
            }
            case Broken::in_a_closed_folder: {
                const QString path = write("closed/doc.md", "# Closed\n");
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
    const QString broken = make_broken(row.kind);
    auto window = make_window();
    window->load_file(good);
    const QString text_before = window->viewer->toPlainText();
    const auto recent_before = folvane::config::load_recent();

    QElapsedTimer clock;
    clock.start();
    window->load_file(broken, 120.0);
    // Refused at once: nothing is waited on, and no more than the limit is read.
    EXPECT_LT(clock.elapsed(), 1000);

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
    EXPECT_EQ(folvane::config::load_recent(), recent_before);

    // The failed load must not have replaced the current document either.
    window->close();
    const auto session = folvane::config::load_last_session();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->first, resolved(good));
}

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

// --- Reading -------------------------------------------------------------------------------

TEST_F(WindowTest, TooLargeFileGivesItsSizeApartFromTheLimit) {
    const QRegularExpression figures(QStringLiteral("\\((.+); the limit is (.+)\\)\\.$"));
    for (const qint64 size : {folvane::MAX_DOCUMENT_BYTES + 1, 200LL * 1024 * 1024}) {
        const QString path = write("big.md", "");
        ASSERT_TRUE(QFile(path).resize(size));
        const QString error = folvane::read_document(path).error;
        const QRegularExpressionMatch match = figures.match(error);
        ASSERT_TRUE(match.hasMatch()) << error.toStdString();
        EXPECT_NE(match.captured(1), match.captured(2)) << error.toStdString();
    }
}

#if !defined(_WIN32)
// Another program keeps replacing the document, sometimes by a named pipe that nobody writes:
// a read that opened the pipe would wait for ever, so the reads run in a child that is killed
// if it does not finish in time.
TEST_F(WindowTest, ReadingNeverWaitsOnAPipeRenamedIntoPlace) {
    const QString path = write("doc.md", "# Doc\n");
    const QByteArray target = QFile::encodeName(path);
    const QByteArray staged = QFile::encodeName(documents.filePath("staged"));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1500) folvane::read_document(path);
        std::_Exit(0);
    }
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    bool finished = false;
    for (int round = 0; !finished && clock.elapsed() < 15000; ++round) {
        if (round % 2 == 0) {
            ::mkfifo(staged.constData(), 0600);
        } else {
            QFile file(QFile::decodeName(staged));
            if (file.open(QIODevice::WriteOnly)) file.write("# Doc\n");
        }
        ::rename(staged.constData(), target.constData());
        finished = ::waitpid(child, &status, WNOHANG) == child;
    }
    if (!finished) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(finished) << "a read was still waiting on a pipe after 15 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

TEST_F(WindowTest, ReadingDropsTheByteOrderMarkAndUnifiesLineEndings) {
    const struct {
        const char* name;
        QByteArray file;
        QByteArray text;
    } cases[] = {
        {"byte-order mark dropped", "\xEF\xBB\xBF# A\n", "# A\n"},
        {"only a leading mark is dropped", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR", "a\rb\r", "a\nb\n"},
        {"mixed, CR CR LF is two line ends",
         "\xEF\xBB\xBF"
         "a\r\r\nb\n\rc",
         "a\n\nb\n\nc"},
        {"empty file", "", ""},
    };
    for (const auto& row : cases) {
        const folvane::DocumentText read = folvane::read_document(write("doc.md", row.file));
        ASSERT_TRUE(read.utf8.has_value()) << row.name << ": " << read.error.toStdString();
        EXPECT_EQ(*read.utf8, row.text) << row.name;
    }
}

TEST(Utf8Validation, FindsTheFirstIllFormedSequenceAsQtDoes) {
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<qsizetype> offset;
    } cases[] = {
        {"ASCII", "plain text", std::nullopt},
        {"two, three and four byte forms", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
        {"highest code point U+10FFFF", "\xF4\x8F\xBF\xBF", std::nullopt},
        {"Latin-1 byte", "caf\xE9!", 3},
        {"lone continuation byte", "ab\x80", 2},
        {"overlong slash", "\xC0\xAF", 0},
        {"overlong three-byte form", "x\xE0\x80\xAF", 1},
        {"UTF-16 surrogate", "ok \xED\xA0\x80", 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"sequence cut short by the end", "abc\xE2\x82", 3},
        {"sequence cut short by ASCII", "\xE2\x82x", 0},
        {"invalid lead byte F8", "\xF8\x88\x80\x80\x80", 0},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(folvane::first_invalid_utf8_offset(row.bytes), row.offset) << row.name;
        // Qt's strict decoder must agree on whether the text is UTF-8 at all.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(row.bytes);
        EXPECT_EQ(decoder.hasError(), row.offset.has_value()) << row.name;
    }
}

// --- Contents ------------------------------------------------------------------------------

TEST_F(WindowTest, ContentsTreeFollowsTheHeadingsAndEveryIdIsOnThePage) {
    const QString path = write("tree.md", "# A\n\n## B\n\n### C\n\n## D\n\n# E\n\n# E\n");
    auto window = make_window();
    window->load_file(path);

    const QTreeWidget* tree = window->toc_tree;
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
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        EXPECT_TRUE((*it)->childCount() == 0 || (*it)->isExpanded())
            << (*it)->text(0).toStdString();
        const QString id = (*it)->data(0, Qt::UserRole).toString();
        EXPECT_GE(anchor_position(*window->viewer->document(), id), 0) << id.toStdString();
        ids << id;
    }
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 6) << "ids must be unique";

    // A second document replaces the tree rather than adding to it.
    window->load_file(write("flat.md", "# Only\n"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Only");
}

// Headings carry their id as a title; hovering one shows no tooltip, a title the document
// itself gives does.
TEST_F(WindowTest, HeadingsShowNoTooltipButTitlesInTheDocumentDo) {
    auto window = make_window(true);
    window->load_file(write("tips.md", "# Heading\n\nSome <span title=\"A note\">noted</span>.\n"));
    QWidget* viewport = window->viewer->viewport();
    const auto tooltip_over = [&](const QString& text) {
        QTextCursor cursor = window->viewer->document()->find(text);
        cursor.setPosition(cursor.selectionStart() + 2);
        const QPoint point = window->viewer->cursorRect(cursor).center();
        QHelpEvent event(QEvent::ToolTip, point, viewport->mapToGlobal(point));
        QCoreApplication::sendEvent(viewport, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltip_over(QStringLiteral("Heading")), QString());
    EXPECT_EQ(tooltip_over(QStringLiteral("noted")), QStringLiteral("A note"));
    QToolTip::hideText();
}

TEST_F(WindowTest, ClickingAContentsRowScrollsToItsHeading) {
    auto window = make_window(true);
    window->load_file(write("long.md", long_document(6, 300)));
    QTreeWidget* tree = window->toc_tree;
    ASSERT_EQ(tree->topLevelItemCount(), 6);

    for (int row : {4, 1, 5, 0}) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        emit tree->itemClicked(item, 0);
        EXPECT_TRUE(anchor_scrolled_into_view(*window, item->data(0, Qt::UserRole).toString()))
            << item->text(0).toStdString();
    }

    // A row without an anchor leaves the page where it is.
    scroll_bar(*window)->setValue(2000);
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
    for (int i = 0; i < 300; ++i) text += "Filler paragraph " + QByteArray::number(i) + ".\n\n";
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
    for (const auto& row : cases) {
        const int before = scroll_bar(*window)->value();
        click_link(*window, QString::fromUtf8(row.href));
        EXPECT_TRUE(anchor_scrolled_into_view(*window, QString::fromUtf8(row.target))) << row.href;
        EXPECT_NE(scroll_bar(*window)->value(), before) << row.href << " didn't move the page";
    }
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
        scroll_bar(*window)->setValue(0);
        click_link(*window, QString::fromUtf8(href));
        EXPECT_EQ(window->viewer->toPlainText(), page) << href;
        EXPECT_TRUE(window->viewer->source().isEmpty()) << href;
    }
    ASSERT_EQ(desktop.opened_urls.size(), 2);
    EXPECT_EQ(desktop.opened_urls[0], QUrl(QStringLiteral("https://example.org/a?b=1")));
    EXPECT_EQ(desktop.opened_urls[1], QUrl(QStringLiteral("mailto:someone@example.org")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("outward.md \u2014 Folvane"));
}

// --- Drag and drop -------------------------------------------------------------------------

struct DropCase {
    const char* name;
    QStringList urls;    // "local:" names a file in the documents folder
    const char* opened;  // the file name the drop opens, or nullptr when refused
};

void PrintTo(const DropCase& row, std::ostream* out) {
    *out << row.name;
}

class DragAndDrop : public WindowTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DragAndDrop, AcceptsTheFirstMarkdownFileOnly) {
    const DropCase& row = GetParam();
    for (const char* name : {"a.md", "B.MD", "notes.TXT", "c.markdown", "d.mdown", "e.mkd", ".md",
                             "report.pdf", "archive.md.zip"})
        write(QString::fromUtf8(name), "# " + QByteArray(name) + "\n");
    QList<QUrl> urls;
    for (const QString& url : row.urls)
        urls << (url.startsWith("local:") ? QUrl::fromLocalFile(documents.filePath(url.mid(6)))
                                          : QUrl(url));
    QMimeData mime;
    if (!urls.isEmpty())
        mime.setUrls(urls);
    else
        mime.setText(QStringLiteral("just text"));
    auto window = make_window();
    const bool expect_accepted = row.opened != nullptr;

    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(!expect_accepted);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_EQ(enter.isAccepted(), expect_accepted);

    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(drop.isAccepted(), expect_accepted);
    if (expect_accepted) {
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }

    const QString expected_title =
        expect_accepted ? QString::fromUtf8(row.opened) + QStringLiteral(" \u2014 Folvane")
                        : QStringLiteral("Folvane");
    EXPECT_EQ(window->windowTitle(), expected_title);
    EXPECT_TRUE(desktop.critical.isEmpty());
}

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
    scroll_bar(*window)->setValue(1234);
    window->close();

    const auto session = folvane::config::load_last_session();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->first, resolved(path));
    EXPECT_EQ(session->second, 1234.0);
}

TEST_F(WindowTest, ClosingOnTheWelcomePageKeepsTheStoredSession) {
    const QString earlier = write("earlier.md", "# Earlier\n");
    folvane::config::save_last_session(earlier.toStdString(), 77.0);
    auto window = make_window(true);
    window->close();

    const auto session = folvane::config::load_last_session();
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->first, resolved(earlier));
    EXPECT_EQ(session->second, 77.0);
}

TEST_F(WindowTest, ReloadReadsTheFileAgainWhereTheReaderWas) {
    const QString path = write("live.md", long_document(2, 300));
    auto window = make_window(true);
    window->load_file(path);
    scroll_bar(*window)->setValue(3000);
    write("live.md", "# Rewritten\n\n" + long_document(2, 300));

    QAction* refresh = shortcut_action(*window, QKeySequence(QKeySequence::Refresh));
    ASSERT_NE(refresh, nullptr);
    refresh->trigger();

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
    const int maximum = settled_maximum(*window);
    ASSERT_GT(maximum, 20 * window->viewer->viewport()->height()) << "several screens long";
    const QTextDocument* page = nullptr;
    const auto last_laid_out = [&page] { return page->lastBlock().layout()->lineCount() > 0; };

    // The page is laid out as far as the offset needs; near the end that is all of it, and the
    // range is exact.
    const struct {
        const char* name;
        double offset;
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

TEST_F(WindowTest, StartUpRestoresTheSessionOffset) {
    const QString path = write("long.md", long_document(2, 300));
    folvane::config::save_last_session(path.toStdString(), 2500.9);
    auto window = make_window(true);
    folvane::open_initial_document(*window, {QStringLiteral("folvane")});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("long.md \u2014 Folvane"));
    EXPECT_EQ(scroll_bar(*window)->value(), 2500);
}

TEST_F(WindowTest, EscapeReachingTheWindowClosesAVisibleFindBar) {
    auto window = make_window(true);
    window->find_bar->open_bar();
    ASSERT_TRUE(window->find_bar->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &escape);
    EXPECT_FALSE(window->find_bar->isVisible());
    // With the bar hidden, Esc is left to the default handling and changes nothing.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &again);
    EXPECT_FALSE(window->find_bar->isVisible());
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
