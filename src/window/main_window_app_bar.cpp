// The app bar's buttons and menus, the window-wide shortcuts, the bug report and the About box.

#include <QAction>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QSysInfo>
#include <QToolButton>
#include <QUrl>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "bug_report.h"
#include "config.h"
#include "elided_label.h"
#include "main_window.h"
#include "menu_button.h"
#include "page_theme.h"
#include "qstring_utf8.h"
#include "shortcut_list.h"
#include "shown_document.h"
#include "shown_name.h"
#include "window_look.h"
#include "window_style.h"

namespace folvane {
namespace {

// Builds the bar above the page with its two drop-down menus, sets up the window's command keys,
// and carries out what they start. The buttons and keys for opening, searching and reloading end
// in the same handlers, and the documents chosen here reach the page through load_file. The Recent
// menu is filled from the store just before it opens, and the Settings menu writes changes back as
// they are made. Building the bar comes early in the constructor: it needs find_bar to exist,
// while the title label it makes is handed to ShownDocument afterwards.
constexpr QLatin1StringView MARKDOWN_FILTER(
    "Markdown files (*.md *.markdown *.mdown *.mkd);;All files (*.*)");

// This is HTML already, with &copy; as an entity, so _show_about inserts it without escaping.
constexpr QLatin1StringView COPYRIGHT(
    "Copyright &copy; 2026 Ombrial. Folvane is free software under the GNU General Public "
    "License, version 3 or later.");

QString support_email() {
    return from_utf8(bug_report::SUPPORT_EMAIL);
}

}  // namespace

// Sets title_label, recent_btn and recent_menu, and reopen_action by way of _build_settings_menu.
// The constructor must create find_bar first, because the search button is connected to it here.
QWidget* MainWindow::_build_app_bar() {
    auto* bar = new window_look::Pane(this, Qt::BottomEdge);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(2);

    title_label = new ElidedLabel(QStringLiteral("Folvane"), bar);
    title_label->setObjectName(QStringLiteral("appTitle"));
    window_look::shape_bar_title(*title_label);
    // The title alone has a stretch factor, so it takes the width the buttons leave and keeps them
    // at the right edge.
    row->addWidget(title_label, 1);

    using namespace window_style;
    QToolButton* search = _app_bar_button(QString(GLYPH_SEARCH), QStringLiteral("Search (Ctrl+F)"));
    connect(search, &QToolButton::clicked, find_bar, &FindBar::open_bar);
    row->addWidget(search);

    QToolButton* open = _app_bar_button(QString(GLYPH_OPEN), QStringLiteral("Open file (Ctrl+O)"));
    connect(open, &QToolButton::clicked, this, &MainWindow::_open_dialog);
    row->addWidget(open);

    recent_btn = _app_bar_button(QString(GLYPH_RECENT), QStringLiteral("Recent files"));
    recent_menu = new QMenu(this);
    // Filling the menu as it is about to show means that loading a document needs no update here:
    // the next opening reads the stored list afresh.
    connect(recent_menu, &QMenu::aboutToShow, this, &MainWindow::_rebuild_recent_menu);
    recent_btn->setMenu(recent_menu);
    recent_btn->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(recent_btn);

    QToolButton* settings = _app_bar_button(QString(GLYPH_MORE), QStringLiteral("Settings"));
    settings->setMenu(_build_settings_menu());
    settings->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(settings);
    for (QToolButton* button : {recent_btn, settings}) drop_hover_when_menu_closes(*button);

    // Only the Windows icon fonts have the glyphs; elsewhere the buttons show drawings of them.
    if (!has_icon_font(QFontDatabase::families())) {
        for (QToolButton* button : {search, open, recent_btn, settings}) show_drawn_icon(*button);
    }
    return bar;
}

// The button starts as a child of the window; adding it to the bar's row makes the bar its parent.
// Connecting a click or attaching a menu is left to the caller.
QToolButton* MainWindow::_app_bar_button(const QString& glyph, const QString& tooltip) {
    auto* button = new window_look::BarButton(this);
    button->setText(glyph);
    button->setToolTip(tooltip);
    // Screen readers would otherwise announce the private-use glyph.
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void MainWindow::_create_shortcuts() {
    const auto add_shortcut = [this](QKeySequence::StandardKey key, const QKeySequence& fallback,
                                     auto&& handler) {
        auto* action = new QAction(this);
        action->setShortcuts(shortcut_list::standard_or(key, fallback));
        connect(action, &QAction::triggered, this, std::forward<decltype(handler)>(handler));
        // Being a child of the window isn't enough for a QAction's keys to work: it has to be
        // added to a widget.
        addAction(action);
    };
    add_shortcut(QKeySequence::Open, QKeySequence(), [this] { _open_dialog(); });
    add_shortcut(QKeySequence::Find, QKeySequence(), [this] { find_bar->open_bar(); });
    add_shortcut(QKeySequence::Refresh, QKeySequence(), [this] { _reload_current(); });
    // Some platforms, Windows among them, define no standard key for Quit, so this command alone
    // passes a fallback. close() goes through closeEvent, which stores the view and the last
    // session.
    add_shortcut(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

    // Shortcuts rather than actions: the window's actions are exactly the four commands above.
    const auto add_find_key = [this](const char* command, void (FindBar::*step)()) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(shortcut_list::keys_of(QString::fromUtf8(command)));
        connect(shortcut, &QShortcut::activated, find_bar, step);
    };
    add_find_key("Find Next", &FindBar::find_next);
    add_find_key("Find Previous", &FindBar::find_previous);
}

// Starts from an empty menu each time. clear() also deletes the old entries, since the menu owns
// them, so repeated openings don't pile them up.
void MainWindow::_rebuild_recent_menu() {
    recent_menu->clear();
    const std::vector<std::string> paths = config::load_recent();
    if (paths.empty()) {
        recent_menu->addAction(QStringLiteral("(none)"))->setEnabled(false);
        return;
    }
    // A path can be thousands of characters long: the menu must still fit on the screen, so
    // the entries take at most half its width and the whole path is in the tooltip.
    const QScreen* shown_on = screen();
    // On a screen with 1920 pixels of usable width an entry gets at most 960; with no screen
    // known, 600 is used.
    const int width = shown_on ? shown_on->availableGeometry().width() / 2 : 600;
    recent_menu->setToolTipsVisible(true);
    for (const std::string& stored : paths) {
        const QString path = from_utf8(stored);
        // A single '&' would turn the next letter into a mnemonic and vanish from the text.
        QString text = shown_path_within(path, recent_menu->fontMetrics(), width);
        // Doubled only after shortening: "Q&A.md" becomes "Q&&A.md" but is drawn as "Q&A.md", so
        // the measured width still holds, and the shortening can't split a pair.
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The path is captured by copy because the entry outlives this loop, and it is the full
        // path that gets loaded, not the shortened text.
        QAction* action = recent_menu->addAction(text, this, [this, path] { load_file(path); });
        action->setToolTip(shown_name(path));
    }
}

// Starts in the folder of the shown document. An empty answer means nothing was chosen, and the
// page stays as it is.
void MainWindow::_open_dialog() {
    const QString chosen = desktop.choose_file_to_open(
        QStringLiteral("Open Markdown file"), document_folder(_current_path), MARKDOWN_FILTER);
    if (!chosen.isEmpty()) load_file(chosen);
}

QMenu* MainWindow::_build_settings_menu() {
    auto* menu = new QMenu(this);
    reopen_action = menu->addAction(QStringLiteral("Reopen last document on startup"));
    reopen_action->setCheckable(true);
    reopen_action->setChecked(config::get_reopen_on_startup());
    // Connected after the initial state is set, so building the menu writes nothing.
    connect(reopen_action, &QAction::toggled, this,
            [](bool checked) { config::set_reopen_on_startup(checked); });
    // The window's _theme is still null while this menu is built, so the handler reads the member
    // when a choice is made; a copy of the pointer taken here would stay null. The choice is
    // stored first and then applied to the open page.
    page_theme::add_choice_menu(*menu, page_theme::choice_from(config::get_page_theme()),
                                [this](page_theme::Choice choice) {
                                    config::set_page_theme(page_theme::to_stored(choice));
                                    _theme->set_choice(choice);
                                });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Keyboard Shortcuts"), this, [this] {
        desktop.show_information(QStringLiteral("Keyboard Shortcuts"),
                                 shortcut_list::shortcuts_table());
    });
    menu->addAction(QStringLiteral("Report a bug\u2026"), this, &MainWindow::_report_bug);
    menu->addAction(QStringLiteral("About"), this, &MainWindow::_show_about);
    return menu;
}

// Asks for a description, then tries the mail program, and falls back to the clipboard when that
// fails.
void MainWindow::_report_bug() {
    const std::optional<QString> description = desktop.ask_multi_line_text(
        QStringLiteral("Report a Bug"),
        QStringLiteral(
            "Briefly describe the problem.\nYour email client will open with the details "
            "prefilled."));
    // Only a cancelled dialog stops here; an empty description still goes on to a report.
    if (!description) return;

    // One list serves both the mail and the clipboard text, so the two carry the same details. The
    // document is given by its path as passed to load_file, or "(none)" on the welcome page.
    const std::vector<std::pair<std::string, std::string>> diagnostics = {
        {"App", "Folvane (desktop)"},
        {"Platform", bug_report::platform_description(QSysInfo::prettyProductName().toStdString(),
                                                      QSysInfo::kernelType().toStdString(),
                                                      QSysInfo::kernelVersion().toStdString())},
        {"C++", bug_report::toolchain_description()},
        {"Qt", QT_VERSION_STR},
        {"Document", _current_path ? _current_path->toStdString() : std::string("(none)")},
    };
    const std::string mailto = bug_report::build_mailto(description->toStdString(), diagnostics);
    // The string is taken as already percent-encoded, so it is parsed rather than encoded a second
    // time. StrictMode makes malformed input an invalid URL instead of repairing it.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(mailto), QUrl::StrictMode);
    // Without a mail client the system may still take the URL, and nothing opens.
    if (!desktop.mail_client_available() || !desktop.open_url(url)) {
        // What the user wrote would be lost with the mail that never opened.
        QGuiApplication::clipboard()->setText(
            from_utf8(bug_report::build_plain_report(description->toStdString(), diagnostics)));
        // Shown after the copy, so the report is on the clipboard by the time the message says so.
        desktop.show_information(
            QStringLiteral("Report a Bug"),
            QStringLiteral("Couldn't open your email client.\n\nPlease email your report to %1."
                           "\n\nThe whole report, subject and text, has been copied to the "
                           "clipboard: paste it into a message to that address.")
                .arg(support_email()));
    }
}

// The address is escaped because it lands in HTML twice, in the link and as its text, both through
// %2. Passing the three values in one arg() call keeps a percent sign in one of them from being
// taken for a placeholder.
void MainWindow::_show_about() {
    const QString email = support_email().toHtmlEscaped();
    desktop.show_about(QStringLiteral("About Folvane"),
                       QStringLiteral("<h3>Folvane %1</h3><p>A fast, read-only Markdown viewer.</p>"
                                      "<p>Support: <a href='mailto:%2'>%2</a></p><p>%3</p>")
                           .arg(from_utf8(bug_report::VERSION), email, COPYRIGHT));
}

}  // namespace folvane
