/*
 * Fills a set of replaceable callbacks with the real Qt dialogs and desktop services, so callers
 * reach the desktop through the returned object. The message, file, text and print hooks open
 * their dialogs over the one captured parent and return once the dialog is closed; the URL and
 * mail hooks need no parent.
 */
#include "desktop_hooks.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>
#include <memory>

#include "mail_client.h"
#include "multi_line_dialog.h"

namespace folvane {

// The parent is captured as a plain pointer, so it must outlive every call of the hooks that use
// it.
DesktopHooks default_desktop_hooks(QWidget* parent) {
    DesktopHooks hooks;
    hooks.show_critical = [parent](const QString& title, const QString& text) {
        QMessageBox::critical(parent, title, text);
    };
    hooks.show_information = [parent](const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text);
    };
    hooks.show_about = [parent](const QString& title, const QString& rich_text) {
        QMessageBox::about(parent, title, rich_text);
    };
    hooks.choose_file_to_open = [parent](const QString& caption, const QString& start_dir,
                                         const QString& filter) {
        // Cancelling gives an empty string, as it does in the save hook.
        return QFileDialog::getOpenFileName(parent, caption, start_dir, filter);
    };
    hooks.ask_multi_line_text = [parent](const QString& title,
                                         const QString& label) -> std::optional<QString> {
        // Owned here despite having a parent, so each dialog goes when the call ends instead of
        // piling up until the parent is deleted.
        const std::unique_ptr<QInputDialog> dialog(new_multi_line_dialog(parent, title, label));
        // Cancelling is kept apart from accepting an empty text, which returns an empty string.
        if (dialog->exec() != QDialog::Accepted) return std::nullopt;
        return dialog->textValue();
    };
    hooks.open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    hooks.mail_client_available = [] { return mail_client_available(); };
    hooks.ask_print_settings = [parent](QPrinter& printer) {
        // The dialog writes the accepted choices into the caller's printer.
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.choose_file_to_save = [parent](const QString& caption, const QString& proposed_path,
                                         const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, proposed_path, filter);
    };
    return hooks;
}

}  // namespace folvane
