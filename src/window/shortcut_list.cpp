/*
 * Holds one list of the window's commands with their keys, and builds the tooltips, the page menu
 * and the help table from it, so all of them show the same keys. Commands are looked up by their
 * name. A menu entry knows only its command's first key and hands it to press, which runs whatever
 * the window has bound to that key; an entry therefore works only while an enabled shortcut or
 * action holds it.
 */
#include "shortcut_list.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QWidget>

#include "contents_pane.h"

namespace folvane::shortcut_list {
namespace {

// An extra key the platform binds already isn't added twice. Extras go to the end, so a platform
// key stays first, and the first key is the one tooltips and menus show.
QList<QKeySequence> plus(QList<QKeySequence> keys, const QKeySequence& extra) {
    if (!keys.contains(extra)) keys.append(extra);
    return keys;
}

QString key_text(const QKeySequence& key) {
    return key.toString(QKeySequence::NativeText);
}

QList<Command> make_commands() {
    const auto command = [](const char* name, QList<QKeySequence> keys, bool in_page_menu) {
        return Command{QString::fromUtf8(name), std::move(keys), in_page_menu};
    };
    return {
        command("Open File\u2026", standard_or(QKeySequence::Open, Qt::CTRL | Qt::Key_O), false),
        command("Find", standard_or(QKeySequence::Find, Qt::CTRL | Qt::Key_F), false),
        // Each platform binds only some of the find keys; both pairs work everywhere, as in
        // browsers.
        command(
            "Find Next",
            plus(plus(standard_or(QKeySequence::FindNext, {}), Qt::Key_F3), Qt::CTRL | Qt::Key_G),
            false),
        command("Find Previous",
                plus(plus(standard_or(QKeySequence::FindPrevious, {}), Qt::SHIFT | Qt::Key_F3),
                     Qt::CTRL | Qt::SHIFT | Qt::Key_G),
                false),
        // Ctrl+R beside F5, as browsers have it.
        command("Reload",
                plus(standard_or(QKeySequence::Refresh, Qt::Key_F5), Qt::CTRL | Qt::Key_R), true),
        command("Back", standard_or(QKeySequence::Back, Qt::ALT | Qt::Key_Left), true),
        command("Forward", standard_or(QKeySequence::Forward, Qt::ALT | Qt::Key_Right), true),
        command("Zoom In",
                plus(standard_or(QKeySequence::ZoomIn, Qt::CTRL | Qt::Key_Plus),
                     Qt::CTRL | Qt::Key_Equal),
                true),
        command("Zoom Out", standard_or(QKeySequence::ZoomOut, Qt::CTRL | Qt::Key_Minus), true),
        command("Actual Size", {QKeySequence(Qt::CTRL | Qt::Key_0)}, true),
        command("Show or Hide Contents", {CONTENTS_TOGGLE_KEY}, true),
        command("Full Screen",
                plus(standard_or(QKeySequence::FullScreen, Qt::Key_F11), Qt::Key_F11), true),
        command("Print\u2026", standard_or(QKeySequence::Print, Qt::CTRL | Qt::Key_P), true),
        command("Export as PDF\u2026",
                standard_or(QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S), true),
        command("Quit", standard_or(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q), false),
    };
}

}  // namespace

// An empty fallback is left out rather than added as a blank key. Find Next relies on this: where
// the platform binds nothing, its list starts empty and then gets F3 and Ctrl+G.
QList<QKeySequence> standard_or(QKeySequence::StandardKey key, const QKeySequence& fallback) {
    QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (bindings.isEmpty() && !fallback.isEmpty()) bindings.append(fallback);
    return bindings;
}

const QList<Command>& commands() {
    // Built on the first call and kept until the program ends, so references to the list or its
    // commands stay valid.
    static const QList<Command> COMMANDS = make_commands();
    return COMMANDS;
}

// The name must match exactly, including the ellipsis character in names such as "Print…". An
// unknown name gives an empty list, just like a command without keys.
QList<QKeySequence> keys_of(const QString& name) {
    for (const Command& command : commands())
        if (command.name == name) return command.keys;
    return {};
}

QString tooltip_text(const QString& name) {
    const QList<QKeySequence> keys = keys_of(name);
    if (keys.isEmpty()) return name;
    // For example "Back (Alt+Left)".
    return QStringLiteral("%1 (%2)").arg(name, key_text(keys.first()));
}

// A menu shows the text after the tab in its shortcut column but binds no key to it, so the key
// stays with the window's own shortcut or action. Without keys, value(0) gives an empty sequence
// and the column stays blank.
QString menu_text(const Command& command) {
    return command.name + QLatin1Char('\t') + key_text(command.keys.value(0));
}

// Runs the first enabled match and reports whether there was one. Shortcuts come first and are
// searched among all descendants of the window, while actions count only if added to the window
// itself. No key event is sent, so it doesn't matter which widget has the focus.
bool press(QWidget& window, const QKeySequence& key) {
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        if (shortcut->isEnabled() && shortcut->keys().contains(key)) {
            emit shortcut->activated();
            return true;
        }
    }
    for (QAction* action : window.actions()) {
        if (action->isEnabled() && action->shortcuts().contains(key)) {
            action->trigger();
            return true;
        }
    }
    return false;
}

void add_page_menu_entries(QMenu& menu, QWidget& window) {
    for (const Command& command : commands()) {
        if (!command.in_page_menu) continue;
        // Groups: history, zoom, the window's panes, printing.
        for (const char* first : {"Reload", "Zoom In", "Show or Hide Contents", "Print\u2026"})
            if (command.name == QString::fromUtf8(first)) menu.addSeparator();
        const QKeySequence key = command.keys.value(0);
        // The key is captured by value because the loop variable is gone when the entry is picked.
        // With the window as context, the connection ends when the window is destroyed, before its
        // reference could dangle.
        menu.addAction(menu_text(command), &window, [&window, key] { press(window, key); });
    }
}

QString shortcuts_table() {
    QString rows;
    for (const Command& command : commands()) {
        QStringList keys;
        // Names and keys are escaped because the table is rich text, where a key such as "<" would
        // be read as markup.
        for (const QKeySequence& key : command.keys) keys << key_text(key).toHtmlEscaped();
        rows += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;<b>%2</b></td></tr>")
                    .arg(command.name.toHtmlEscaped(), keys.join(QStringLiteral(", ")));
    }
    // These keys belong to no command in the list, so their rows are written out by hand.
    rows += QStringLiteral(
        "<tr><td>Next or previous section of the window</td><td>&nbsp;&nbsp;<b>Tab, "
        "Shift+Tab</b></td></tr>"
        "<tr><td>Close the find bar</td><td>&nbsp;&nbsp;<b>Esc</b></td></tr>");
    return QStringLiteral("<table>%1</table>").arg(rows);
}

void add_window_keys(QWidget& window) {
    auto* full_screen = new QShortcut(&window);
    full_screen->setKeys(keys_of(QStringLiteral("Full Screen")));
    QObject::connect(full_screen, &QShortcut::activated, &window, [&window] {
        // Flips only the full screen flag. A maximized window keeps its maximized flag meanwhile
        // and returns to that state.
        window.setWindowState(window.windowState() ^ Qt::WindowFullScreen);
    });

    // The Refresh action keeps the platform's own keys; the others press its first.
    const QList<QKeySequence> refresh = QKeySequence::keyBindings(QKeySequence::Refresh);
    // The keys of Reload that the platform doesn't bind itself. If it binds only F5, this leaves
    // Ctrl+R. Binding F5 a second time would make it ambiguous, and Qt then activates neither
    // holder normally.
    QList<QKeySequence> others;
    for (const QKeySequence& key : keys_of(QStringLiteral("Reload")))
        if (!refresh.contains(key)) others << key;
    if (refresh.isEmpty() || others.isEmpty()) return;
    auto* reload = new QShortcut(&window);
    reload->setKeys(others);
    const QKeySequence standard = refresh.first();
    // The standard key isn't among this shortcut's own keys, so press can't find this shortcut
    // again and loop.
    QObject::connect(reload, &QShortcut::activated, &window,
                     [&window, standard] { press(window, standard); });
}

}  // namespace folvane::shortcut_list
