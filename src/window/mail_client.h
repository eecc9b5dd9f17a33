#pragma once

// Whether the desktop has a program for mailto: URLs. On Linux and the other free desktops,
// QDesktopServices::openUrl reports success as soon as xdg-open starts, even when xdg-open then
// finds no mail client, so the answer is looked up beforehand, as xdg-mime does.

#include <QString>
#include <QStringList>

namespace folvane {

// Where the free desktops keep their associations of types with programs.
struct XdgDirs {
    QString config_home;      // $XDG_CONFIG_HOME
    QStringList config_dirs;  // $XDG_CONFIG_DIRS
    QString data_home;        // $XDG_DATA_HOME
    QStringList data_dirs;    // $XDG_DATA_DIRS
    QStringList desktops;     // $XDG_CURRENT_DESKTOP, lower case

    // From the environment, with the defaults of the base-directory conventions.
    static XdgDirs from_environment();
};

// Whether a program installed under `dirs` is registered for `mime_type`: one that a
// mimeapps.list names as default or added association, or whose desktop entry lists the type
// (and no list removes), and whose desktop entry exists and isn't hidden.
bool has_xdg_handler(const QString& mime_type, const XdgDirs& dirs);

// True where the system's own answer to opening a mailto: URL can be trusted (Windows, macOS);
// elsewhere, whether a handler for x-scheme-handler/mailto is registered.
bool mail_client_available();

}  // namespace folvane
