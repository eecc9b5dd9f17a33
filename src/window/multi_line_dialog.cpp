/*
 * Makes a text input dialog and hangs an event filter on its inner text field, so Ctrl+Return
 * accepts the dialog while other keys go on to the field.
 */
#include "multi_line_dialog.h"

#include <QEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QString>

namespace folvane {
namespace {

// On the text field itself: it takes every Return before the dialog could see one.
class SendOnCtrlReturn : public QObject {
public:
    // Parented to the dialog, so the filter is deleted with it and `_dialog` needs no check.
    explicit SendOnCtrlReturn(QDialog* dialog) : QObject(dialog), _dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool is_return = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Keypad Enter carries KeypadModifier, so that bit is masked out first;
            // Ctrl+Shift+Return still fails the exact match.
            if (is_return && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
                _dialog->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog* _dialog;
};

}  // namespace

QInputDialog* new_multi_line_dialog(QWidget* parent, const QString& title, const QString& label) {
    auto* dialog = new QInputDialog(parent);
    dialog->setOptions(QInputDialog::UsePlainTextEditForTextInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    // Looked up after the option is set, which decides the kind of field; without one the dialog
    // merely lacks the shortcut.
    if (auto* field = dialog->findChild<QPlainTextEdit*>())
        field->installEventFilter(new SendOnCtrlReturn(dialog));
    return dialog;
}

}  // namespace folvane
