/*
 * Triggers entries of the settings menu as a user would and checks what reaches the shared
 * `desktop` record: prompts, information and about boxes, and opened URLs. A test sets the answers
 * in that record first, then triggers the entry, then reads what was recorded. Small helpers find
 * an entry by its text and turn a mailto URL back into its diagnostics. The multi-line dialog and
 * the lookup of a mail program are also tested directly, without going through the menu.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QToolButton>
#include <QUrlQuery>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bug_report.h"
#include "config.h"
#include "mail_client.h"
#include "multi_line_dialog.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace window_test;
using Diagnostics = std::vector<std::pair<std::string, std::string>>;

// Built from pointer and length, so it does not rely on a terminating null.
const QString SUPPORT_EMAIL = QString::fromUtf8(folvane::bug_report::SUPPORT_EMAIL.data(),
                                                folvane::bug_report::SUPPORT_EMAIL.size());

// Takes the last item of the app bar's layout, so the settings button has to stay at the end of
// the row. The cast gives null when something other than a tool button is there.
QToolButton* settings_button(const MainWindow& window) {
    const QLayout* row = window.findChild<QWidget*>(QStringLiteral("appBar"))->layout();
    return qobject_cast<QToolButton*>(row->itemAt(row->count() - 1)->widget());
}

// Compares the whole text, so "Report a bug" without its ellipsis finds nothing. The result is
// null when no entry matches, which callers check before they trigger it.
QAction* settings_entry(const MainWindow& window, const QString& text) {
    for (QAction* action : settings_button(window)->menu()->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// The assertion returns from this helper alone: with the entry missing, the calling test goes on
// and fails at its own checks of `desktop`.
void report_a_bug(const MainWindow& window) {
    QAction* entry = settings_entry(window, QStringLiteral("Report a bug\u2026"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
}

// The "key: value" lines under the diagnostics heading of a bug-report URL's body.
Diagnostics diagnostics_in(const QUrl& url) {
    // The query stays percent-encoded until the body is cut out. Decoding first could turn an
    // escaped ampersand in the text into something that looks like a separator.
    const QString query = url.query(QUrl::FullyEncoded);
    const qsizetype body_at = query.indexOf(QStringLiteral("&body="));
    if (body_at < 0) return {};
    // Skips the six characters of "&body=" and takes everything after them, so the body has to be
    // the last item of the query and has to follow another one.
    const QString body = QUrl::fromPercentEncoding(query.mid(body_at + 6).toLatin1());
    const QStringList lines = body.split('\n');
    const qsizetype heading = lines.indexOf(QStringLiteral("--- Diagnostics (please keep) ---"));
    if (heading < 0) return {};
    Diagnostics diagnostics;
    for (qsizetype i = heading + 1; i < lines.size(); ++i) {
        // Splits at the first ": ", so a value may contain another. In "App: Folvane (desktop)"
        // the colon is at 3, which gives "App" and, from 5 on, "Folvane (desktop)". Every line to
        // the end of the body becomes a pair, so even an empty last line would raise the count.
        const qsizetype colon = lines[i].indexOf(QStringLiteral(": "));
        diagnostics.emplace_back(lines[i].left(colon).toStdString(),
                                 lines[i].mid(colon + 2).toStdString());
    }
    return diagnostics;
}

using SettingsMenuTest = WindowTest;

TEST_F(SettingsMenuTest, ButtonAndEntriesInOrder) {
    auto window = make_window();
    const QToolButton* button = settings_button(*window);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString(QChar(u'\uE712')));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Settings"));
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);

    const QList<QAction*> entries = button->menu()->actions();
    // The separator is an action too, so it counts as one of the six and takes index 2.
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0], window->reopen_action);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Reopen last document on startup"));
    EXPECT_TRUE(entries[0]->isCheckable());
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Page Theme"));
    EXPECT_NE(entries[1]->menu(), nullptr);
    EXPECT_TRUE(entries[2]->isSeparator());
    EXPECT_EQ(entries[3]->text(), QStringLiteral("Keyboard Shortcuts"));
    EXPECT_EQ(entries[4]->text(), QStringLiteral("Report a bug\u2026"));
    EXPECT_EQ(entries[5]->text(), QStringLiteral("About"));
}

TEST_F(SettingsMenuTest, ReopenEntryShowsTheStoredSettingAndWritesEachToggle) {
    {
        auto window = make_window();
        EXPECT_TRUE(window->reopen_action->isChecked()) << "the default is to reopen";
    }
    // Looked at after the window has gone out of scope, so a write made during its destruction
    // would be noticed as well.
    EXPECT_FALSE(QFile::exists(config_home.filePath("Folvane/settings.json")))
        << "building the window must not write the setting";

    // Stored before the next window is built, because the entry takes its tick at construction.
    folvane::config::set_reopen_on_startup(false);
    ASSERT_TRUE(QFile::exists(config_home.filePath("Folvane/settings.json")));
    auto window = make_window();
    EXPECT_FALSE(window->reopen_action->isChecked());

    // trigger flips a checkable action as a click does, so the two calls take the setting from
    // false to true and back to false.
    window->reopen_action->trigger();
    EXPECT_TRUE(folvane::config::get_reopen_on_startup());
    window->reopen_action->trigger();
    EXPECT_FALSE(folvane::config::get_reopen_on_startup());

    // Changed behind the window's back: the entry keeps what it showed at construction.
    folvane::config::set_reopen_on_startup(true);
    EXPECT_FALSE(window->reopen_action->isChecked());
}

TEST_F(SettingsMenuTest, UntickingReopenMakesTheNextStartShowTheWelcomePage) {
    const QString path = write("doc.md", "# Doc\n");
    {
        auto window = make_window(true);
        window->load_file(path);
        window->reopen_action->trigger();  // untick
        window->close();
    }
    {
        auto window = make_window(true);
        EXPECT_FALSE(window->reopen_action->isChecked());
        // The arguments hold only the program name, so no document is asked for and the stored
        // setting decides what is shown.
        folvane::open_initial_document(*window, {QStringLiteral("folvane")});
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Folvane"));
        EXPECT_EQ(window->title_label->text(), QStringLiteral("Folvane"));
        window->reopen_action->trigger();  // tick again
    }
    auto window = make_window(true);
    folvane::open_initial_document(*window, {QStringLiteral("folvane")});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("doc.md \u2014 Folvane"));
}

TEST_F(SettingsMenuTest, CancellingTheBugReportDoesNothing) {
    auto window = make_window();
    // An answer without a value plays the cancelled prompt. The prompt itself is still recorded,
    // so its title and text can be checked.
    desktop.text_answer.reset();
    report_a_bug(*window);

    ASSERT_EQ(desktop.text_prompts.size(), 1);
    EXPECT_EQ(desktop.text_prompts[0].title, QStringLiteral("Report a Bug"));
    EXPECT_EQ(desktop.text_prompts[0].text,
              QStringLiteral("Briefly describe the problem.\nYour email client will open with the "
                             "details prefilled."));
    EXPECT_TRUE(desktop.opened_urls.isEmpty());
    EXPECT_TRUE(desktop.information.isEmpty());
}

TEST_F(SettingsMenuTest, BugReportHandsTheMailtoUrlToTheDesktop) {
    const struct {
        const char* name;
        bool open_document;  // by a relative path, as from the command line
        const char* document_line;
    } cases[] = {
        {"welcome page", false, "(none)"},
        {"document opened by a relative path", true, "notes/relative.md"},
    };
    write("notes/relative.md", "# Relative\n");
    // The relative argument is resolved against the current directory, so the process has to stand
    // in the folder that holds notes/relative.md.
    ASSERT_TRUE(QDir::setCurrent(documents.path()));
    for (const auto& row : cases) {
        // Starts each row with an empty record; otherwise the second row would find two opened
        // URLs where it expects one.
        desktop = {};
        auto window = make_window();
        if (row.open_document) {
            folvane::open_initial_document(
                *window, {QStringLiteral("folvane"), QStringLiteral("notes/relative.md")});
        }
        // A line break and a non-ASCII letter both need percent-encoding in a URL, so the
        // comparison with the builder's result covers them.
        const QString description = QStringLiteral("It crashed\nwhen I opened caf\u00e9.md");
        desktop.text_answer = description;
        report_a_bug(*window);

        ASSERT_EQ(desktop.opened_urls.size(), 1) << row.name;
        const QUrl url = desktop.opened_urls[0];
        // These pairs are also passed to build_mailto further down. The URL is thus compared with
        // one rebuilt from its own diagnostics, and the checks in between tie those values to the
        // running system.
        const Diagnostics diagnostics = diagnostics_in(url);
        ASSERT_EQ(diagnostics.size(), 5u) << row.name;
        EXPECT_EQ(diagnostics[0],
                  (std::pair<std::string, std::string>{"App", "Folvane (desktop)"}));
        EXPECT_EQ(diagnostics[1].first, "Platform");
        const QString platform = QString::fromStdString(diagnostics[1].second);
        // Only the parts are looked for, so their order and the text around them are left open.
        EXPECT_TRUE(platform.contains(QSysInfo::prettyProductName())) << diagnostics[1].second;
        EXPECT_TRUE(platform.contains(QSysInfo::kernelType())) << diagnostics[1].second;
        EXPECT_TRUE(platform.contains(QSysInfo::kernelVersion())) << diagnostics[1].second;
        EXPECT_EQ(diagnostics[2].first, "C++");
#if defined(__GNUC__) && !defined(__clang__)
        // rfind with position 0 can match only at the start, which makes this a prefix test: more
        // text may follow the version. Clang defines __GNUC__ too, so the condition has to exclude
        // it.
        EXPECT_EQ(diagnostics[2].second.rfind("GCC " __VERSION__, 0), 0u) << diagnostics[2].second;
#endif
        EXPECT_EQ(diagnostics[3], (std::pair<std::string, std::string>{"Qt", QT_VERSION_STR}));
        // The path is expected as it was given on the command line, not made absolute.
        EXPECT_EQ(diagnostics[4],
                  (std::pair<std::string, std::string>{"Document", row.document_line}));

        // Exactly what the builder gives, passed on without re-encoding.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(),
                  folvane::bug_report::build_mailto(description.toStdString(), diagnostics))
            << row.name;
        EXPECT_TRUE(desktop.information.isEmpty()) << row.name;
    }
}

TEST_F(SettingsMenuTest, MailClientThatWontStartGetsTheInformationBoxAndTheReportIsCopied) {
    auto window = make_window();
    // A known text on the clipboard makes sure that the comparison below can't pass on a leftover
    // from another test.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    desktop.text_answer = QStringLiteral("  It crashed\nwhen I opened \u00e9t\u00e9.md  ");
    // A URL that fails to open is still recorded in opened_urls, which lets the test compare the
    // copied report with it.
    desktop.open_url_succeeds = false;
    report_a_bug(*window);

    ASSERT_EQ(desktop.opened_urls.size(), 1);
    ASSERT_EQ(desktop.information.size(), 1);
    EXPECT_EQ(desktop.information[0].title, QStringLiteral("Report a Bug"));
    const QString part_text =
        QStringLiteral("Couldn't open your email client.\n\nPlease email your report to ") +
        SUPPORT_EMAIL + '.';
    const QString text = desktop.information[0].text;
    EXPECT_TRUE(text.startsWith(part_text + QStringLiteral("\n\n"))) << text.toStdString();
    // Searches only behind the fixed opening, so the hint about the clipboard has to come after
    // the address.
    EXPECT_TRUE(text.mid(part_text.size()).contains(QStringLiteral("copied to the clipboard")));

    // The same subject and body the mail would have carried, readable as plain text.
    const QString copied = QGuiApplication::clipboard()->text();
    // The expected subject and body come out of the URL itself, decoded, so the clipboard text
    // can't differ from the mail without failing here.
    const QUrlQuery mail(desktop.opened_urls[0]);
    EXPECT_EQ(copied, QStringLiteral("To: ") + SUPPORT_EMAIL + QStringLiteral("\nSubject: ") +
                          mail.queryItemValue("subject", QUrl::FullyDecoded) +
                          QStringLiteral("\n\n") + mail.queryItemValue("body", QUrl::FullyDecoded) +
                          '\n');
    // The line break straight after ".md" shows that the two spaces at the end of the answer were
    // dropped.
    EXPECT_TRUE(copied.contains(QStringLiteral("It crashed\nwhen I opened \u00e9t\u00e9.md\n")));
}

// The first report fails at opening and supplies the reference: one box and one clipboard text.
// The second finds no mail client and has to produce the same two without handing over a URL.
TEST_F(SettingsMenuTest, WithoutAMailClientTheUrlIsNotHandedOverAndTheReportIsCopied) {
    auto window = make_window();
    desktop.text_answer = QStringLiteral("Lost words\non two lines");
    desktop.open_url_succeeds = false;
    report_a_bug(*window);
    ASSERT_EQ(desktop.information.size(), 1);
    const QString report_when_open_fails = QGuiApplication::clipboard()->text();
    const Message box_when_open_fails = desktop.information[0];

    // The system would take the URL and then find no program for it: nothing would open.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    // Opening would succeed now, so the missing mail client is the only thing left that can lead
    // to the box.
    desktop.open_url_succeeds = true;
    desktop.mail_client = false;
    report_a_bug(*window);
    EXPECT_EQ(desktop.opened_urls.size(), 1);  // only the first report's
    ASSERT_EQ(desktop.information.size(), 2);
    EXPECT_EQ(desktop.information[1].title, box_when_open_fails.title);
    EXPECT_EQ(desktop.information[1].text, box_when_open_fails.text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report_when_open_fails);
    EXPECT_TRUE(report_when_open_fails.contains(QStringLiteral("Lost words\non two lines")));
}

TEST_F(SettingsMenuTest, CtrlReturnSendsTheReportDialogWhereReturnStartsANewLine) {
    auto parent = make_window();
    // Declared after `parent` and therefore destroyed before it. A Qt child that goes first leaves
    // its parent's list; in the other order the parent would delete a dialog that this pointer
    // still owns.
    const std::unique_ptr<QInputDialog> dialog(folvane::new_multi_line_dialog(
        parent.get(), QStringLiteral("Report a Bug"), QStringLiteral("Describe it.")));
    // show returns at once, unlike exec, so the test can send keys to the open dialog.
    dialog->show();
    auto* edit = dialog->findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();

    QTest::keyClicks(edit, QStringLiteral("first"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("second"));
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->textValue(), QStringLiteral("first\nsecond"));
}

// The XDG folders of a desktop, all under `root`.
folvane::XdgDirs xdg_dirs_under(const QTemporaryDir& root) {
    // The folder names are the prefixes of the file paths in the lookup rows:
    // "config/mimeapps.list" lands in config_home and "usr-share/applications/..." in data_dirs. A
    // name changed here has to change there too.
    folvane::XdgDirs dirs;
    dirs.config_home = root.filePath(QStringLiteral("config"));
    dirs.config_dirs = {root.filePath(QStringLiteral("etc-xdg"))};
    dirs.data_home = root.filePath(QStringLiteral("local-share"));
    dirs.data_dirs = {root.filePath(QStringLiteral("usr-share"))};
    // Makes gnome-mimeapps.list count as the desktop's own list, which one of the rows depends on.
    dirs.desktops = {QStringLiteral("gnome")};
    return dirs;
}

TEST(MailHandlerLookup, FindsOnlyAnInstalledProgramRegisteredForMailto) {
    const QByteArray mailer =
        "[Desktop Entry]\nType=Application\nName=Mailer\nExec=mailer %u\n"
        "MimeType=text/plain;x-scheme-handler/mailto;\n";
    // Does not declare the mailto type, so a row with this program alone counts as found only when
    // a list connects the two.
    const QByteArray viewer =
        "[Desktop Entry]\nType=Application\nName=Viewer\nMimeType=text/plain;\n";
    // The rows cover how files combine. A list can add a program that does not declare the type,
    // take away one that does, or name one that is not installed. A copy in the user's data folder
    // hides the system entry with the same file name.
    const struct Row {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> files;
        bool found;
    } rows[] = {
        {"nothing installed", {}, false},
        {"only programs for other types",
         {{"usr-share/applications/viewer.desktop", viewer},
          {"config/mimeapps.list",
           "[Default Applications]\nx-scheme-handler/https=viewer.desktop\n"}},
         false},
        {"an entry that declares the type",
         {{"usr-share/applications/mailer.desktop", mailer}},
         true},
        {"an entry in a vendor sub-folder",
         {{"usr-share/applications/kde4/mailer.desktop", mailer}},
         true},
        {"a default named in the user's list",
         {{"local-share/applications/viewer.desktop", viewer},
          {"config/mimeapps.list",
           "[Default Applications]\nx-scheme-handler/mailto=viewer.desktop;\n"}},
         true},
        {"a desktop's own list adding it",
         {{"usr-share/applications/viewer.desktop", viewer},
          {"etc-xdg/gnome-mimeapps.list",
           "[Added Associations]\nx-scheme-handler/mailto=viewer.desktop\n"}},
         true},
        {"a default whose program was uninstalled",
         {{"config/mimeapps.list",
           "[Default Applications]\nx-scheme-handler/mailto=gone.desktop\n"}},
         false},
        {"the only entry removed by the user",
         {{"usr-share/applications/mailer.desktop", mailer},
          {"config/mimeapps.list",
           "[Removed Associations]\nx-scheme-handler/mailto=mailer.desktop\n"}},
         false},
        {"the only entry hidden by the user's copy",
         {{"usr-share/applications/mailer.desktop", mailer},
          {"local-share/applications/mailer.desktop", "[Desktop Entry]\nHidden=true\n"}},
         false},
    };
    for (const Row& row : rows) {
        // A new folder for each row, deleted at the end of the loop body, keeps the files of one
        // row out of the next lookup.
        const QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        for (const auto& [relative, content] : row.files) {
            const QString path = root.filePath(relative);
            // QFile does not create missing folders, so they have to exist before the file is
            // opened.
            QDir().mkpath(QFileInfo(path).absolutePath());
            // Goes out of scope at the end of this loop body, which flushes and closes it before
            // the lookup reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << row.name;
            file.write(content);
        }
        EXPECT_EQ(folvane::has_xdg_handler(QStringLiteral("x-scheme-handler/mailto"),
                                           xdg_dirs_under(root)),
                  row.found)
            << row.name;
    }
}

// Copying is the fallback for a report that could not be handed over, so a delivered one must not
// replace what the user had copied.
TEST_F(SettingsMenuTest, ADeliveredReportLeavesTheClipboardAlone) {
    auto window = make_window();
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));
    // Only the answer is set. The other fields keep their defaults, under which the URL is opened,
    // as the count below confirms.
    desktop.text_answer = QStringLiteral("x");
    report_a_bug(*window);
    ASSERT_EQ(desktop.opened_urls.size(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own"));
}

TEST_F(SettingsMenuTest, AboutBoxShowsVersionSupportAddressAndCopyright) {
    auto window = make_window();
    QAction* about = settings_entry(*window, QStringLiteral("About"));
    ASSERT_NE(about, nullptr);
    about->trigger();

    ASSERT_EQ(desktop.about.size(), 1);
    EXPECT_EQ(desktop.about[0].title, QStringLiteral("About Folvane"));
    // The single arg call fills both places marked %1, the link target and the visible address.
    const QString expected_start =
        QStringLiteral(
            "<h3>Folvane 1.0.0</h3><p>A fast, read-only Markdown viewer.</p>"
            "<p>Support: <a href='mailto:%1'>%1</a></p>")
            .arg(SUPPORT_EMAIL);
    const QString text = desktop.about[0].text;
    ASSERT_TRUE(text.startsWith(expected_start)) << text.toStdString();
    // What follows the fixed part is checked only for its paragraph frame and one word, so the
    // rest of its wording is free to change.
    const QString rest = text.mid(expected_start.size());
    EXPECT_TRUE(rest.startsWith(QStringLiteral("<p>")) && rest.endsWith(QStringLiteral("</p>")))
        << rest.toStdString();
    EXPECT_TRUE(rest.contains(QStringLiteral("Copyright"))) << rest.toStdString();
}

}  // namespace
