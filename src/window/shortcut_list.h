#pragma once

// The window's keyboard commands in one list: the keys each is bound to, the page menu's
// entries that show them, and the "Keyboard Shortcuts" box that lists them all. An entry
// presses its command's key, so a menu entry and its shortcut can never do different things.

#include <QKeySequence>
#include <QList>
#include <QString>

class QMenu;
class QWidget;

namespace folvane::shortcut_list {

struct Command {
    QString name;               // as a menu shows it
    QList<QKeySequence> keys;   // the first is the one shown
    bool in_page_menu = false;  // the page's right-click menu has an entry for it
};

// The platform's bindings of `key`, or `fallback` where the platform has none (Quit has no
// binding on Windows nor in Qt's generic Unix theme); an empty fallback adds nothing.
QList<QKeySequence> standard_or(QKeySequence::StandardKey key, const QKeySequence& fallback);

// Every command of the window that has a shortcut, in the order the box lists them.
const QList<Command>& commands();

// The keys of the command named `name` in commands(); none for an unknown name.
QList<QKeySequence> keys_of(const QString& name);

// "name (key)", the shown key being the command's first.
QString tooltip_text(const QString& name);

// "name<Tab>key": a menu shows the key right-aligned beside the name.
QString menu_text(const Command& command);

// Makes what `key` is bound to in `window` happen, as pressing it would: the window's
// shortcut or action for it. False where nothing is bound to it.
bool press(QWidget& window, const QKeySequence& key);

// Adds the page menu's commands to `menu`, each pressing its key in `window`.
void add_page_menu_entries(QMenu& menu, QWidget& window);

// The "Keyboard Shortcuts" box's text: a table of every command and its keys.
QString shortcuts_table();

// The keys beyond the window's standard commands: F11 (or the platform's full-screen key)
// shows `window` full screen and back, and Ctrl+R reloads as the platform's Refresh does.
void add_window_keys(QWidget& window);

}  // namespace folvane::shortcut_list
