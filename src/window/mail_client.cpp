/*
 * Finds out whether the desktop has an application for a MIME type by reading the XDG files
 * directly. The environment gives the search folders, from which come the mimeapps.list files and
 * the application folders. Applications named in those lists are tried first, and only if none is
 * usable are the installed desktop entries scanned for one that declares the type. Order matters
 * throughout: earlier folders and lists take precedence over later ones.
 */
#include "mail_client.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>
#include <QtGlobal>
#include <optional>

namespace folvane {
namespace {

// The groups of a desktop-style key file, as key -> value of the groups asked for.
using Group = QHash<QString, QString>;

// A file that can't be opened gives no groups, the same as an empty one, so callers need not check
// that a list exists.
QHash<QString, Group> read_key_file(const QString& path) {
    QHash<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    Group* group = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Adding a group may move those already in the hash, so the pointer is taken anew at
            // each header and used only until the next one.
            group = &groups[line.mid(1, line.size() - 2)];
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines before the first header, without "=" or with nothing before it are passed over.
        if (group == nullptr || equals <= 0) continue;
        // The first of a repeated key counts, as in GLib's reader.
        group->insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

// "a.desktop;b.desktop;" gives two ids, the empty part after the last ";" being dropped; a missing
// key gives an empty list.
QStringList list_value(const Group& group, const QString& key) {
    return group.value(key).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// An unset variable and an empty one both give the fallback. The callers that take first() rely on
// the fallback having an entry.
QStringList split_path_list(const QByteArray& value, const QStringList& fallback) {
    const QStringList dirs =
        QString::fromLocal8Bit(value).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    return dirs.isEmpty() ? fallback : dirs;
}

QStringList application_dirs(const XdgDirs& dirs) {
    QStringList result{dirs.data_home + QStringLiteral("/applications")};
    for (const QString& dir : dirs.data_dirs) result << dir + QStringLiteral("/applications");
    return result;
}

// The mimeapps.list files, most important first.
QStringList mimeapps_lists(const XdgDirs& dirs) {
    QStringList lists;
    // Within one folder the desktop's own list comes before the general one: for "/x" and the
    // desktop "abc", first /x/abc-mimeapps.list, then /x/mimeapps.list.
    const auto add_dir = [&](const QString& dir) {
        for (const QString& desktop : dirs.desktops)
            lists << dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        lists << dir + QStringLiteral("/mimeapps.list");
    };
    add_dir(dirs.config_home);
    for (const QString& dir : dirs.config_dirs) add_dir(dir);
    for (const QString& dir : application_dirs(dirs)) add_dir(dir);
    return lists;
}

// The desktop entry with this id ("org.gnome.Evolution.desktop"; a "-" may stand for a
// sub-folder), or nothing.
std::optional<QString> find_entry(const QString& id, const QStringList& app_dirs) {
    for (const QString& dir : app_dirs) {
        QString relative = id;
        // Each turn makes the first remaining "-" a "/": "a-b-c.desktop" is tried as such, then as
        // a/b-c.desktop, then as a/b/c.desktop. The loop ends when no dash is left.
        for (;;) {
            const QString path = dir + QLatin1Char('/') + relative;
            if (QFileInfo(path).isFile()) return path;
            const qsizetype dash = relative.indexOf(QLatin1Char('-'));
            if (dash < 0) break;
            relative[dash] = QLatin1Char('/');
        }
    }
    return std::nullopt;
}

bool usable_entry(const QString& path) {
    // An unreadable file, or one without this group, gives an empty group and so counts as
    // unusable.
    const Group entry = read_key_file(path).value(QStringLiteral("Desktop Entry"));
    return !entry.isEmpty() && entry.value(QStringLiteral("Hidden")) != QLatin1String("true");
}

}  // namespace

XdgDirs XdgDirs::from_environment() {
    const QString home = QDir::homePath();
    XdgDirs dirs;
    dirs.config_home =
        split_path_list(qgetenv("XDG_CONFIG_HOME"), {home + QStringLiteral("/.config")}).first();
    dirs.config_dirs = split_path_list(qgetenv("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
    dirs.data_home =
        split_path_list(qgetenv("XDG_DATA_HOME"), {home + QStringLiteral("/.local/share")}).first();
    dirs.data_dirs = split_path_list(qgetenv("XDG_DATA_DIRS"), {QStringLiteral("/usr/local/share"),
                                                                QStringLiteral("/usr/share")});
    for (const QString& desktop : QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP"))
                                      .split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs.desktops << desktop.toLower();
    return dirs;
}

bool has_xdg_handler(const QString& mime_type, const XdgDirs& dirs) {
    const QStringList app_dirs = application_dirs(dirs);
    QStringList candidates;
    QSet<QString> removed;
    for (const QString& list : mimeapps_lists(dirs)) {
        const QHash<QString, Group> groups = read_key_file(list);
        candidates << list_value(groups.value(QStringLiteral("Default Applications")), mime_type);
        for (const QString& id :
             list_value(groups.value(QStringLiteral("Added Associations")), mime_type)) {
            if (!removed.contains(id)) candidates << id;
        }
        // Noted after this list's own additions, so a removal doesn't cancel those; it holds
        // against additions in the less important lists that follow and against the entries
        // scanned below.
        for (const QString& id :
             list_value(groups.value(QStringLiteral("Removed Associations")), mime_type))
            removed.insert(id);
    }
    for (const QString& id : candidates) {
        // A list may still name an application that is no longer installed, so an id counts only
        // if its entry is found and not hidden.
        if (const auto entry = find_entry(id, app_dirs); entry && usable_entry(*entry)) return true;
    }
    // Entries that declare the type themselves; mimeinfo.cache only repeats them.
    QSet<QString> seen;
    for (const QString& dir : app_dirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The reverse of the search by id: sub/mail.desktop below the folder has the id
            // "sub-mail.desktop", the form in which the lists name it.
            QString id = QDir(dir).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // An entry earlier in the search path hides one of the same id.
            if (seen.contains(id)) continue;
            // Noted before the checks for removed and hidden, so that an entry they reject still
            // hides one of the same id in a later folder.
            seen.insert(id);
            if (removed.contains(id)) continue;
            const Group entry = read_key_file(path).value(QStringLiteral("Desktop Entry"));
            if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true")) continue;
            if (list_value(entry, QStringLiteral("MimeType")).contains(mime_type)) return true;
        }
    }
    return false;
}

bool mail_client_available() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // No lookup is made here: on these systems a handler for mail links is taken for granted.
    return true;
#else
    // The environment and the files are read anew at each call, so an application installed
    // meanwhile is found.
    return has_xdg_handler(QStringLiteral("x-scheme-handler/mailto"), XdgDirs::from_environment());
#endif
}

}  // namespace folvane
