#pragma once

#include <QString>
#include <functional>
#include <optional>

class QPrinter;
class QUrl;
class QWidget;

namespace folvane {

// Every place where the window asks the user something in a modal dialog or hands work to
// another program. The defaults use Qt's dialogs and QDesktopServices; tests swap them so no
// dialog blocks and no browser or mail client starts.
struct DesktopHooks {
    std::function<void(const QString& title, const QString& text)> show_critical;
    std::function<void(const QString& title, const QString& text)> show_information;
    std::function<void(const QString& title, const QString& rich_text)> show_about;
    // The chosen file, or an empty string when the dialog was cancelled.
    std::function<QString(const QString& caption, const QString& start_dir, const QString& filter)>
        choose_file_to_open;
    // The entered text, or nothing when the dialog was cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& label)>
        ask_multi_line_text;
    // False when the system couldn't hand the URL to a program.
    std::function<bool(const QUrl& url)> open_url;
    // Whether a mail client is there to take a mailto: URL; where it isn't, open_url may still
    // report success.
    std::function<bool()> mail_client_available;
    // The system's print dialog for `printer`; false when it was cancelled.
    std::function<bool(QPrinter& printer)> ask_print_settings;
    // The chosen file, or an empty string when the dialog was cancelled.
    std::function<QString(const QString& caption, const QString& proposed_path,
                          const QString& filter)>
        choose_file_to_save;
};

// Qt's dialogs over `parent`, QDesktopServices and the system's mail client.
DesktopHooks default_desktop_hooks(QWidget* parent);

}  // namespace folvane
